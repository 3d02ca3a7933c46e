// The "cleaning" screen: the progress of the running clean. It has no
// buttons: a clean, once started, runs to its end.
import { clean_progress_percent } from "../../model/clean";
import { useApp } from "../../state/app";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

export function CleaningScreen() {
  const { cleanStatusText, cleanPath, cleanCurrent, cleanTotal } = useApp();
  const percent = clean_progress_percent(cleanCurrent, cleanTotal);
  return (
    <div class="cleaning-layout">
      <div class="cleaning-circle" aria-hidden="true" />
      <h2 class="cleaning-headline">Cleaning Selected Junk...</h2>
      <p class="cleaning-sub">{cleanStatusText}</p>
      {cleanTotal > 0 && (
        <p class="scanning-path" title={cleanPath ? disk_text_plain(cleanPath) : undefined}>
          {cleanPath ? <DiskText text={cleanPath} /> : "Preparing..."}
        </p>
      )}
      <div class="scan-progress-block">
        <div class="scan-progress-bar-container">
          <div class="scan-progress-bar-fill" style={{ width: `${percent}%` }} />
        </div>
        {cleanTotal > 0 && (
          <span class="scan-progress-meta">
            Removing {cleanCurrent} of {cleanTotal} items
          </span>
        )}
      </div>
    </div>
  );
}
