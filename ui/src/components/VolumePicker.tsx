// The disk picker before a scan, offered when a disk besides the one always
// scanned can be chosen. Escape does not close it.
import { volume_rows } from "../model/scan";
import { useApp } from "../state/app";
import { Dialog } from "./Dialog";
import { DiskText } from "./DiskText";

export function VolumePicker() {
  const app = useApp();
  const picker = app.volumePicker;
  if (!picker) return null;
  return (
    <Dialog title="Which disks should Tolva scan?" class="volume-picker" onClose={app.close_volume_picker}>
      <p class="clean-confirm-note">{app.platform.texts.volumePickerNote}</p>
      <div class="clean-confirm-list">
        {volume_rows(picker.volumes, picker.selected, app.platform.texts.systemDiskMeta).map((row) => (
          <label key={row.path} class={row.locked ? "clean-confirm-row volume-row locked" : "clean-confirm-row volume-row"}>
            <input
              type="checkbox"
              class="volume-row-input"
              checked={row.checked}
              disabled={row.locked}
              onChange={() => app.toggle_volume(row.path)}
            />
            <span class={row.checked ? "checkbox-custom checked" : "checkbox-custom"} aria-hidden="true" />
            <span class="volume-row-text">
              <DiskText class="volume-row-name" text={row.name} cut />
              <span class="volume-row-meta" title={row.meta}>
                {row.meta}
              </span>
            </span>
            {row.free && <span class="clean-confirm-row-size">{row.free}</span>}
          </label>
        ))}
      </div>
      <div class="clean-confirm-actions">
        <button type="button" class="btn-done" onClick={app.close_volume_picker}>
          Cancel
        </button>
        <button type="button" class="btn-scan-main" onClick={() => void app.apply_volume_selection()}>
          Start Scan
        </button>
      </div>
    </Dialog>
  );
}
