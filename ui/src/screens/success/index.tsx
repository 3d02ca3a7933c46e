// The "success" screen: what the last clean freed or moved to the Trash, the
// free space before and after, and what it left in place.
import { useState } from "preact/hooks";
import { Icon } from "../../components/Icon";
import { clean_summary, left_in_place, SuccessTexts } from "../../model/success";
import { useApp } from "../../state/app";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

const checkIcon = "M5 12l5 5L20 7";
const warningIcon = "M12 3L2 21h20z M12 9v6 M12 18h.01";

export function SuccessScreen() {
  const app = useApp();
  const { cleanFreedBytes, cleanTrashedBytes, freeBefore, disk, cleanErrors, emptyingTrash } = app;
  const [showAll, setShowAll] = useState(false);
  const { successFreed, successTrashed } = app.platform.texts;
  const summary = clean_summary(cleanFreedBytes, cleanTrashedBytes, freeBefore, disk, {
    freed: successFreed,
    trashed: successTrashed,
  });
  const left = left_in_place(cleanErrors, showAll);
  return (
    <div class="success-layout">
      <div class="success-icon-container">
        <Icon d={checkIcon} />
      </div>
      <div class="success-size">{summary.amount}</div>
      <div class="success-title">{summary.title}</div>
      {summary.disk && (
        <div class="success-disk" role="img" aria-label="Free space before and after cleaning">
          <div class="success-disk-track">
            <div class="success-disk-before" style={{ width: `${summary.disk.beforePercent}%` }} />
            <div class="success-disk-gain" style={{ width: `${summary.disk.gainPercent}%` }} />
          </div>
          <div class="success-disk-label">
            Free space {summary.disk.before} → <strong>{summary.disk.after}</strong>
          </div>
        </div>
      )}
      {summary.trash && (
        <div class="success-trash-box">
          <p>
            {summary.trash.bytes !== null ? (
              <>
                <strong>{summary.trash.bytes}</strong>
                {SuccessTexts.trashBoth}
              </>
            ) : (
              SuccessTexts.trashOnly
            )}
            {SuccessTexts.trashLater}
          </p>
          <button type="button" class="btn-done" disabled={emptyingTrash} onClick={() => void app.empty_trash_now()}>
            {emptyingTrash ? SuccessTexts.emptying : SuccessTexts.emptyTrash}
          </button>
        </div>
      )}
      {left && (
        <div class="cleanup-warning-box" role="status">
          <Icon d={warningIcon} class="warning-icon" />
          <div class="cleanup-warning-body">
            <div>{left.heading}</div>
            <ul class="cleanup-error-list">
              {left.entries.map((e, i) => (
                <li key={i}>
                  {e.path !== "" && (
                    <DiskText class="cleanup-error-path" title={disk_text_plain(e.path)} text={e.name} />
                  )}{" "}
                  <span class="cleanup-error-text">{e.error}</span>
                </li>
              ))}
              {left.more > 0 && (
                <li class="cleanup-error-more">
                  and {left.more} more.{" "}
                  <button type="button" class="btn-secondary" onClick={() => setShowAll(true)}>
                    Show all
                  </button>
                </li>
              )}
            </ul>
          </div>
        </div>
      )}
      <button type="button" class="btn-done" onClick={() => app.showScreen("dashboard")}>
        Done
      </button>
    </div>
  );
}
