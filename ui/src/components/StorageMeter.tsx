// The disk gauge of the header: the disk before a scan, the safe-to-clean
// split after one, and the space the system can purge on its own line.
import { useRef, useState } from "preact/hooks";
import { storage_meter } from "../model/meter";
import { useApp } from "../state/app";

const INFO_ICON = "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 11v5 M12 8h.01";

function popoverSupported(): boolean {
  return typeof HTMLElement !== "undefined" && "togglePopover" in HTMLElement.prototype;
}

function PurgeablePopover({ line }: { line: string }) {
  const ref = useRef<HTMLDivElement>(null);
  // Where the web view has no popovers, the button shows and hides it itself.
  const [native] = useState(popoverSupported);
  const [open, setOpen] = useState(false);
  const toggle = () => {
    if (native) ref.current?.togglePopover();
    else setOpen((o) => !o);
  };
  return (
    <>
      <div class="header-purgeable">
        <span>{line}</span>
        <button
          type="button"
          class="header-purgeable-info"
          aria-label="What is purgeable space?"
          aria-controls="purgeable-info"
          aria-expanded={native ? undefined : open}
          onClick={toggle}
        >
          <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2"
            stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
            <path d={INFO_ICON} />
          </svg>
        </button>
      </div>
      <div
        ref={ref}
        id="purgeable-info"
        class="purgeable-popover"
        role="dialog"
        aria-label="Purgeable space"
        popover="auto"
        hidden={native ? undefined : !open}
      >
        <div class="purgeable-popover-title">Purgeable space</div>
        <p>
          macOS fills some free space with things it can drop the moment you need room: local Time Machine snapshots,
          caches, and copies of iCloud files that are already stored online.
        </p>
        <p>
          Finder counts it as available. Tolva shows free space without it, because no app can clear it on demand, and
          Tolva doesn't pretend to.
        </p>
      </div>
    </>
  );
}

export function StorageMeter() {
  const { disk, scanResults } = useApp();
  const m = storage_meter(disk, scanResults);
  return (
    // Focusable, so that the keyboard shows its tooltips too (FocusTip).
    <div class="header-storage" title={m.tooltip} data-tour="storage" tabIndex={0} role="group" aria-label={m.tooltip}>
      <div class="header-storage-labels">
        <span class="header-storage-free">{m.freeLabel}</span>
        <span class="header-storage-total">{m.totalLabel}</span>
      </div>
      <div class="header-storage-track" role="img" aria-label={m.barName}>
        {m.segments.map((s) => (
          <div
            key={s.key}
            class={s.used ? "header-storage-segment header-storage-used" : "header-storage-segment"}
            style={{ width: `${s.width}%`, background: s.background }}
            title={s.title}
          />
        ))}
      </div>
      {m.purgeable !== null && <PurgeablePopover line={m.purgeable} />}
    </div>
  );
}
