// What the page restores from its storage before it first draws. A missing
// or unreadable value gives its default; the page starts normally in every
// case.
import type { CategoryKey, GoalKey } from "../model/categories";
import { restored_results_tab, restored_tab, type UiTab } from "../model/navigation";
import type { PartialScanResults } from "../model/types";
import { settingsFromStored, type AppSettings } from "./settings";
import { parseStored, type PageStore } from "./storage";
import { themeFromStored } from "./theme";

export interface Restored {
  activeTab: UiTab;
  resultsTab: CategoryKey;
  activeGoal: GoalKey;
  scanResults: PartialScanResults | null;
  /** The stored text `scanResults` was read from (null when none was restored), so it need not be written again. */
  scanResultsText: string | null;
  selectedPaths: Set<string>;
  settings: AppSettings;
  theme: string;
  /** Open by itself only at the first start: the tour was never closed and no settings were ever written. */
  tourOpen: boolean;
  monitorIntroSeen: boolean;
  fdaNoticeDismissed: boolean;
  /** The stored list as it is; the history's own rules read its entries. */
  cleanHistory: unknown[];
}

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

export function restorePageState(store: PageStore): Restored {
  const { resultsTab, activeGoal } = restored_results_tab(store.read("resultsTab"));
  const resultsText = store.read("scanResults");
  const results = parseStored(resultsText);
  const restored = isRecord(results);
  const selected = store.readJson("selectedPaths");
  const history = store.readJson("tolvaCleanHistory");
  return {
    activeTab: restored_tab(store.read("activeTab")),
    resultsTab,
    activeGoal,
    scanResults: restored ? (results as PartialScanResults) : null,
    scanResultsText: restored ? resultsText : null,
    selectedPaths: new Set(Array.isArray(selected) ? selected.filter((p): p is string => typeof p === "string") : []),
    settings: settingsFromStored(store.readJson("tolvaSettings")),
    theme: themeFromStored(store.read("tolvaTheme")),
    // Read before the start-up sequence first writes "tolvaSettings".
    tourOpen: !store.readFlag("tolvaTourSeen") && store.read("tolvaSettings") === null,
    monitorIntroSeen: store.readFlag("tolvaMonitorIntroSeen"),
    fdaNoticeDismissed: store.readFlag("tolvaFdaNoticeDismissed"),
    cleanHistory: Array.isArray(history) ? history : [],
  };
}
