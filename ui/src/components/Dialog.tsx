// The one frame every dialog uses: a layer over the window that closes the
// dialog when clicked, holding the card (role "dialog", labelled by its
// heading) with its close button first.
import type { ComponentChildren } from "preact";
import { useEffect, useId } from "preact/hooks";

export interface DialogProps {
  /** The card's heading; it labels the dialog. */
  title: string;
  onClose: () => void;
  /** A class of the dialog's own beside `clean-confirm-modal` ("volume-picker", "running-warning"). */
  class?: string;
  /** Escape closes the dialog while it is open (the review and running-apps dialogs). */
  closeOnEscape?: boolean;
  children?: ComponentChildren;
}

export function Dialog({ title, onClose, class: cls, closeOnEscape = false, children }: DialogProps) {
  const headingId = useId();

  useEffect(() => {
    if (!closeOnEscape) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [closeOnEscape, onClose]);

  return (
    <div class="modal-overlay" onClick={onClose}>
      <div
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
