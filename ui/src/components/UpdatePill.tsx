// The update offer at the lower right, shown while an automatic check has
// found a newer version the user has not dismissed.
import { useApp } from "../state/app";

export function UpdatePill() {
  const { updateNotice, get_update, dismiss_update } = useApp();
  if (!updateNotice) return null;
  return (
    <div class="update-pill" role="status">
      <span>{`Tolva v${updateNotice.version} is available`}</span>
      <button type="button" class="update-pill-action" onClick={get_update}>
        Get update
      </button>
      <button type="button" class="update-pill-dismiss" aria-label="Dismiss" onClick={dismiss_update}>
        ×
      </button>
    </div>
  );
}
