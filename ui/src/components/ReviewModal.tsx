// The review dialog before a clean: what will be removed, and how.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { explorer_review, results_review, ReviewTexts } from "../model/clean";
import { useApp } from "../state/app";
import { Dialog } from "./Dialog";
import { disk_text_plain } from "../model/disk_text";
import { DiskText } from "./DiskText";

function ModeLines({
  deletes,
  deletesUnknown = false,
  emptiesTrash,
  trashes,
}: {
  deletes: boolean;
  deletesUnknown?: boolean;
  emptiesTrash: boolean;
  trashes: boolean;
}) {
  if (!deletes && !deletesUnknown && !emptiesTrash && !trashes) return null;
  return (
    <ul class="clean-confirm-modes">
      {emptiesTrash && (
        <li>
          <strong>{ReviewTexts.emptyTrashLead}</strong>
          {ReviewTexts.emptyTrashRest}
        </li>
      )}
      {deletes && (
        <li>
          <strong>{ReviewTexts.deleteLead}</strong>
          {ReviewTexts.deleteRest}
        </li>
      )}
      {deletesUnknown && (
        <li>
          <strong>{ReviewTexts.deleteUnknownLead}</strong>
          {ReviewTexts.deleteUnknownRest}
        </li>
      )}
      {trashes && (
        <li>
          <strong>{ReviewTexts.trashLead}</strong>
          {ReviewTexts.trashRest}
        </li>
      )}
    </ul>
  );
}

function Row({ label, size, total, path }: { label: ComponentChildren; size: string; total?: boolean; path?: boolean }) {
  return (
    <div class={total ? "clean-confirm-row total" : path ? "clean-confirm-row path-row" : "clean-confirm-row"}>
      <span class="clean-confirm-row-label">{label}</span>
      <span class="clean-confirm-row-size">{size}</span>
    </div>
  );
}

/** The rows and Total; the list scrolls inside the dialog when they are many, and takes the keyboard's focus to scroll. */
function ReviewList({ children }: { children: ComponentChildren }) {
  return (
    <div class="clean-confirm-list" tabIndex={0} role="group" aria-label={ReviewTexts.listLabel}>
      {children}
    </div>
  );
}

export function ReviewModal() {
  const app = useApp();
  const cancel = useRef<HTMLButtonElement>(null);
  const { reviewOpen, reviewSource, close_review, confirm_clean, cleanRunning } = app;

  if (!reviewOpen) return null;

  let body;
  let label: string;
  let enabled: boolean;
  if (reviewSource === "explorer") {
    const r = explorer_review(app.reviewPicks ?? { entries: [], picks: new Set() });
    label = r.cleanLabel;
    enabled = r.cleanEnabled;
    body = (
      <>
        <p class="clean-confirm-note">{ReviewTexts.explorerNote}</p>
        <ModeLines deletes={false} emptiesTrash={false} trashes={r.trashes} />
        <ReviewList>
          {r.rows.map((row) => (
            <Row
              key={row.path}
              label={
                <DiskText class="explorer-confirm-path" title={disk_text_plain(row.path)} text={row.path} />
              }
              size={row.size}
              path
            />
          ))}
          <Row label="Total" size={r.total} total />
        </ReviewList>
      </>
    );
  } else {
    const r = results_review(app.scanResults, app.selectedPaths, app.activeGoal, app.settings.keepPaths);
    label = r.cleanLabel;
    enabled = r.cleanEnabled;
    body = (
      <>
        <p class="clean-confirm-note">{r.note}</p>
        <ModeLines deletes={r.deletes} deletesUnknown={r.deletesUnknown} emptiesTrash={r.emptiesTrash} trashes={r.trashes} />
        <ReviewList>
          {r.rows.map((row) => (
            <Row
              key={row.key}
              label={
                <>
                  <span class={`results-sidebar-dot ${row.dot}`} aria-hidden="true" />
                  {row.label}
                </>
              }
              size={row.amount}
            />
          ))}
          <Row label="Total" size={r.total} total />
        </ReviewList>
        {r.overlapNote && <p class="clean-confirm-overlap">{r.overlapNote}</p>}
      </>
    );
  }

  return (
    <Dialog title={ReviewTexts.title} onClose={close_review} closeOnEscape initialFocus={cancel}>
      {body}
      <div class="clean-confirm-actions">
        <button type="button" class="btn-done" ref={cancel} onClick={close_review}>
          Cancel
        </button>
        <button type="button" class="btn-clean" disabled={!enabled || cleanRunning} onClick={() => void confirm_clean()}>
          {label}
        </button>
      </div>
    </Dialog>
  );
}
