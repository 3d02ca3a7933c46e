import { useEffect, useRef, useState } from "preact/hooks";
import { check_command } from "../../model/selection";

type Shown = "idle" | "copied" | "failed";
const labels: Record<Shown, string> = { idle: "Check", copied: "Copied", failed: "Copy failed, see tooltip" };
const SHOW_MS = 2_000;

/** Copies the shell command that shows the path's size; its tooltip holds the command for copying by hand. */
export function CheckButton({ path, name }: { path: string; name: string }) {
  // Said for one path: the list draws another row into this button as it scrolls.
  const [said, setSaid] = useState<{ path: string; shown: Shown }>({ path, shown: "idle" });
  const shown = said.path === path ? said.shown : "idle";
  const click = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const command = check_command(path);

  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    const n = ++click.current;
    // The window allows a clipboard write only inside the click itself: no await before it.
    let write: Promise<void>;
    try {
      write = navigator.clipboard.writeText(command);
    } catch (err) {
      write = Promise.reject(err);
    }
    const settle = (s: Shown) => {
      if (click.current === n) setSaid({ path, shown: s });
    };
    write.then(
      () => settle("copied"),
      () => settle("failed"),
    );
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      click.current++;
      setSaid({ path, shown: "idle" });
    }, SHOW_MS);
  };

  return (
    <button type="button" class="keep-path-btn" title={command} aria-label={`Copy command to check the size of ${name}`} onClick={onClick}>
      {labels[shown]}
    </button>
  );
}
