import type { Footer } from "../../model/results";

export function ResultsFooter({
  figures,
  onBack,
  onClean,
  cleanRunning = false,
}: {
  figures: Footer;
  onBack: () => void;
  onClean: () => void;
  cleanRunning?: boolean;
}) {
  return (
    <div class="results-footer">
      <div class="results-footer-left">
        <span class="selected-size-label">Selected for Cleaning:</span>
        <span class="selected-size-value">{figures.value}</span>
        {figures.scope && <span class="selected-scope-note">{figures.scope}</span>}
      </div>
      <div class="results-footer-actions">
        <button type="button" class="btn-done" onClick={onBack}>
          Back
        </button>
        <button type="button" class="btn-clean" disabled={!figures.cleanEnabled || cleanRunning} onClick={onClean}>
          {figures.cleanLabel}
        </button>
      </div>
    </div>
  );
}
