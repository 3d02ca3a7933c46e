import { useLayoutEffect, useRef } from "preact/hooks";

interface Props {
  checked: boolean;
  /** Some but not all: drawn half-filled, read out as "mixed". */
  partial?: boolean;
  disabled?: boolean;
  onChange: () => void;
  /** The accessible name. */
  label: string;
}

// The native box carries the state and the name; the drawn box beside it shows them.
const partialLook = { background: "color-mix(in srgb, var(--accent) 40%, transparent)", borderColor: "var(--accent)" };

export function TriStateCheckbox({ checked, partial = false, disabled = false, onChange, label }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const mixed = partial && !checked;
  useLayoutEffect(() => {
    if (input.current) input.current.indeterminate = mixed;
  }, [mixed]);
  return (
    <label class="checkbox" onClick={(e) => e.stopPropagation()}>
      <input
        ref={input}
        type="checkbox"
        class="checkbox-native"
        checked={checked}
        disabled={disabled}
        aria-label={label}
        onChange={onChange}
      />
      <span class={checked ? "checkbox-custom checked" : "checkbox-custom"} style={mixed ? partialLook : undefined} aria-hidden="true" />
    </label>
  );
}
