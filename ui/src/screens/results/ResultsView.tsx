// The results screen of one goal: the list and the footer over the page's
// results, selection and keep list, or the invitation to scan.
import { useMemo } from "preact/hooks";
import { reclaimLabels } from "../../model/categories";
import { formatAge, formatBytes } from "../../model/format";
import { build_result_rows, filter_chips, footer, group_selection } from "../../model/results";
import type { PartialScanResults } from "../../model/types";
import { ResultsFooter } from "./ResultsFooter";
import { ResultsList } from "./ResultsList";
import type { Formatters } from "./rows";

export interface ResultsViewProps {
  scanResults: PartialScanResults | null;
  selectedPaths: ReadonlySet<string>;
  keepPaths: readonly string[];
  activeGoal: string;
  activeFilters: ReadonlySet<string>;
  query: string;
  setQuery: (text: string) => void;
  toggleFilter: (key: string) => void;
  togglePath: (path: string) => void;
  setPathsSelected: (paths: string[], on: boolean) => void;
  keep: (paths: string[]) => void;
  /** The Clean button: the review of what is selected in this goal. */
  openReview: () => void;
  showDashboard: () => void;
  openExplorer: () => void;
  /** "Start Scan" without results: a scan that opens this goal when it ends. */
  scanForGoal: () => void;
  /** A clean is under way: no second clean, and no scan, until it ends. */
  cleanRunning?: boolean;
}

export const formatters: Formatters = { formatBytes, formatAge: (s) => formatAge(s), reclaimLabels };

const searchIcon = "M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z M21 21l-5-5";

export function ResultsView(p: ResultsViewProps) {
  const { scanResults: results, selectedPaths, keepPaths, activeGoal } = p;
  // Each figure is drawn again only when what it reads changes: on a result of
  // thousands of findings a tick must not build and sort the rows again, nor
  // a keystroke of the search sum the chips and the footer again.
  const rows = useMemo(() => build_result_rows(results, activeGoal, keepPaths), [results, activeGoal, keepPaths]);
  const chips = useMemo(
    () => filter_chips(results, activeGoal, rows, selectedPaths, keepPaths),
    [results, activeGoal, rows, selectedPaths, keepPaths],
  );
  const figures = useMemo(() => footer(results, activeGoal, selectedPaths, keepPaths), [results, activeGoal, selectedPaths, keepPaths]);
  if (!results) {
    return (
      <div class="results-empty-state">
        <svg class="results-empty-icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
          <path d={searchIcon} />
        </svg>
        <h2>No scan data yet</h2>
        <p>Run a Smart Scan to analyze all categories — results will appear here, organized by goal.</p>
        <button type="button" class="btn-scan-main" disabled={p.cleanRunning} onClick={p.scanForGoal}>
          Start Scan
        </button>
      </div>
    );
  }
  return (
    <div class="results-layout">
      <div class="results-content-panel">
        <ResultsList
          rows={rows}
          chips={chips}
          activeFilters={p.activeFilters}
          query={p.query}
          onQuery={p.setQuery}
          onToggleFilter={p.toggleFilter}
          onSelectGroup={(key) => {
            const g = group_selection(results, key, selectedPaths, keepPaths);
            p.setPathsSelected(g.paths, g.on);
          }}
          selectedPaths={selectedPaths}
          onTogglePath={p.togglePath}
          onToggleRows={p.setPathsSelected}
          onKeep={p.keep}
          formatters={formatters}
          emptyAction={
            <button type="button" class="btn-done" onClick={p.openExplorer}>
              Explore Disk for other space hogs
            </button>
          }
        />
        <ResultsFooter figures={figures} onBack={p.showDashboard} onClean={p.openReview} cleanRunning={p.cleanRunning} />
      </div>
    </div>
  );
}
