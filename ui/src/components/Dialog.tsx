// The one frame every dialog uses: a layer over the window that closes the
// dialog when clicked, holding the card (role "dialog", labelled by its
// heading) with its close button first. While it is open the card holds the
// keyboard's focus and the page beneath is out of reach (focus.ts).
import type { ComponentChildren, RefObject } from "preact";
import { useId, useRef } from "preact/hooks";
import { useModal } from "./focus";

export interface DialogProps {
  /** The card's heading; it labels the dialog. */
  title: string;
  onClose: () => void;
  /** A class of the dialog's own beside `clean-confirm-modal` ("volume-picker", "running-warning"). */
  class?: string;
  /** Escape closes the dialog while it is open (the review and running-apps dialogs). */
  closeOnEscape?: boolean;
  /** The control that has the focus when the dialog opens; else its first one, the close button. */
  initialFocus?: RefObject<HTMLElement>;
  children?: ComponentChildren;
}

export function Dialog({ title, onClose, class: cls, closeOnEscape = false, initialFocus, children }: DialogProps) {
  const headingId = useId();
  const layer = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLDivElement>(null);
  useModal(layer, card, { initial: initialFocus, onEscape: closeOnEscape ? onClose : undefined });

  return (
    <div class="modal-overlay" ref={layer} onClick={onClose}>
      <div
        ref={card}
        class={cls ? `clean-confirm-modal ${cls}` : "clean-confirm-modal"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" class="modal-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <h2 id={headingId}>{title}</h2>
        {children}
      </div>
    </div>
  );
}
