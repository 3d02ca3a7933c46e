// The "results" screen over the page state.
import { useApp, type App } from "../../state/app";
import { ResultsView } from "./ResultsView";

export function ResultsScreen() {
  const app = useApp();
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
      openReview={() => app.open_review()}
      showDashboard={() => app.showScreen("dashboard")}
      openExplorer={app.open_explorer}
      scanForGoal={() => void app.begin_scan(app.activeGoal)}
      cleanRunning={app.cleanRunning}
    />
  );
}
