// The "results" screen over the page state.
import { useApp, type App } from "../../state/app";
import { ResultsView } from "./ResultsView";

// The Clean button's review belongs to the clean flow; until it is built
// the button does nothing.
type Later = Partial<{ open_review(): void }>;

export function ResultsScreen() {
  const app = useApp() as App & Later;
  return (
    <ResultsView
      scanResults={app.scanResults}
      selectedPaths={app.selectedPaths}
      keepPaths={app.settings.keepPaths}
      activeGoal={app.activeGoal}
      activeFilters={app.activeFilters}
      query={app.query}
      setQuery={app.setQuery}
      toggleFilter={(key) => app.toggle_filter(key as Parameters<App["toggle_filter"]>[0])}
      togglePath={app.toggle_path}
      setPathsSelected={app.set_paths_selected}
      keep={app.keep_paths}
      openReview={() => app.open_review?.()}
      showDashboard={() => app.showScreen("dashboard")}
      openExplorer={app.open_explorer}
      scanForGoal={() => void app.begin_scan(app.activeGoal)}
      cleanRunning={app.cleanRunning}
    />
  );
}
