// The scanning screen: the current step, the path being measured, the bytes
// measured so far, the step counter and bar, and Cancel.
import { FrameIcons, Icon } from "../../components/Icon";
import { scan_progress } from "../../model/scan";
import { useApp } from "../../state/app";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

export function ScanningScreen() {
  const app = useApp();
  const p = scan_progress(app.scanStep, app.settings.scanSnapshots === true, app.scanBytes);
  return (
    <div class="scanning-layout">
      <div class="radar-container" aria-hidden="true">
        <div class="radar-circle" />
        <div class="radar-circle" />
        <div class="radar-circle" />
        <div class="radar-scanner" />
        <div class="radar-center-icon">
          <Icon d={FrameIcons.explore} />
        </div>
      </div>
      <h2 class="scanning-headline">{app.scanStatusText}</h2>
      <div class="scanning-path" title={app.scanPath ? disk_text_plain(app.scanPath) : undefined}>
        {app.scanPath ? <DiskText text={app.scanPath} /> : "Ready to scan files..."}
      </div>
      <div class="scan-progress-block">
        <div
          class="scan-progress-bar-container"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={p.percent}
          aria-label="Scan progress"
        >
          <div class="scan-progress-bar-fill" style={{ width: `${p.fill}%` }} />
        </div>
        <div class="scan-progress-meta">{p.meta}</div>
      </div>
      <button type="button" class="btn-done scan-cancel" onClick={() => void app.stop_scan()}>
        Cancel
      </button>
    </div>
  );
}
