// What the frame shows and every screen shares, as a plain store: the
// screen, the goal and category, the results and the selection, the
// settings, the theme, the notice, the background figures and the first-run
// flags. `base_step` says how each event changes the state; the flow reads
// the background figures through the commands it is given and writes the
// first-run flags, the theme and the history through the page's storage.
// Writing the view state after each drawing, the notice's clock and the
// start-up sequence stay with the page's hook (state/base.ts).
import type * as Commands from "../commands";
import type { CategoryKey, GoalKey } from "../model/categories";
import { goal_by_key, goal_results_tab, type UiTab } from "../model/navigation";
import type { PlatformInfo } from "../model/platform";
import type { DiskStatus, PartialScanResults, PrescanProgress, PrescanStatus } from "../model/types";
import type { Restored } from "../state/restore";
import type { AppSettings } from "../state/settings";
import type { PageStore } from "../state/storage";
import type { ThemeSetting } from "../state/theme";
import { createStore, type Store } from "./store";

export type NoticeType = "info" | "error";

export interface Notice {
  type: NoticeType;
  text: string;
}

export const NOTICE_MS = 7000;

/** All zeros until the first read. */
export const initialDiskStatus: DiskStatus = { total: 0, free: 0, used: 0, percentageUsed: 0, purgeable: 0 };

export const initialPrescanStatus: PrescanStatus = {
  enabled: true,
  active: false,
  indexedDirs: 0,
  lastRunAt: 0,
  currentPath: "",
};

export interface BaseState {
  activeTab: UiTab;
  resultsTab: CategoryKey;
  activeGoal: GoalKey;
  activeFilters: ReadonlySet<CategoryKey>;
  query: string;
  scanResults: PartialScanResults | null;
  selectedPaths: ReadonlySet<string>;
  settings: AppSettings;
  theme: string;
  disk: DiskStatus;
  prescan: PrescanStatus;
  monitorEnabled: boolean;
  launchAtLogin: boolean;
  /** Empty until read; "dev" when it cannot be read. */
  appVersion: string;
  /** Unknown (null) until the first answer. */
  fullDiskAccess: boolean | null;
  tourOpen: boolean;
  monitorIntroSeen: boolean;
  fdaNoticeDismissed: boolean;
  cleanHistory: readonly unknown[];
  notice: Notice | null;
  lastError: string;
  /** The platform and its own texts, as the core handed them over. */
  platform: PlatformInfo;
}

export interface BaseOperations {
  /** Shows a screen; "activeTab" follows. */
  showScreen(tab: UiTab): void;
  /** Shows the results screen of a goal; a key the table lacks does nothing. */
  open_goal(goal: string, category?: CategoryKey, results?: PartialScanResults | null): void;
  setResultsTab(key: CategoryKey): void;
  setActiveFilters(filters: ReadonlySet<CategoryKey>): void;
  setQuery(query: string): void;
  setScanResults(results: PartialScanResults | null): void;
  setSelectedPaths(paths: ReadonlySet<string>): void;
  /** Replaces the settings record with a changed copy; "tolvaSettings" follows. */
  setSettings(settings: AppSettings): void;
  set_theme(theme: ThemeSetting): void;
  notify(type: NoticeType, text: string): void;
  dismissNotice(): void;

  setPrescanStatus(status: PrescanStatus): void;
  setMonitorEnabled(on: boolean): void;
  setLaunchAtLogin(on: boolean): void;
  read_launch_at_login(): Promise<void>;
  refresh_prescan_status(): Promise<void>;
  check_full_disk_access(): Promise<void>;
  refresh_disk_status(): Promise<void>;

  open_tour(): void;
  /** Closes the tour and stores "tolvaTourSeen". */
  close_tour(): void;
  dismiss_fda_notice(): void;
  answer_monitor_intro(): void;
  /** Replaces the cleaning history; "tolvaCleanHistory" follows (a refused write is only logged). */
  setCleanHistory(history: readonly unknown[]): void;
}

/** The fields a plain setter replaces. */
type Plain = Exclude<keyof BaseState, "notice" | "lastError" | "platform">;

export type BaseEvent =
  | { [K in Plain]: { type: "set"; key: K; value: BaseState[K] } }[Plain]
  | { type: "goal-opened"; goal: string; category?: CategoryKey; results?: PartialScanResults | null }
  | { type: "notified"; notice: Notice }
  | { type: "notice-dismissed" }
  | { type: "prescan-active"; active: boolean }
  | { type: "prescan-progress"; progress: PrescanProgress };

/** The state after one event; a value that is already there changes nothing. */
export function base_step(s: BaseState, e: BaseEvent): BaseState {
  switch (e.type) {
    case "set":
      return s[e.key] === e.value ? s : { ...s, [e.key]: e.value };
    case "goal-opened": {
      const goal = goal_by_key(e.goal);
      if (!goal) return s;
      const given = e.results === undefined ? s.scanResults : e.results;
      return {
        ...s,
        resultsTab: goal_results_tab(goal, s.resultsTab, e.category, given),
        activeFilters: new Set(e.category === undefined ? [] : [e.category]),
        activeGoal: goal.key,
        activeTab: "results",
      };
    }
    case "notified":
      // A new notice, even of the same text, is a new record: its clock starts again.
      return { ...s, notice: e.notice, lastError: e.notice.type === "error" ? e.notice.text : s.lastError };
    case "notice-dismissed":
      return s.notice === null ? s : { ...s, notice: null };
    case "prescan-active":
      return { ...s, prescan: { ...s.prescan, active: e.active } };
    case "prescan-progress":
      return { ...s, prescan: { ...s.prescan, active: true, currentPath: e.progress.path, indexedDirs: e.progress.indexed } };
  }
}

/** The state of a page that starts from what storage restored. */
export function initial_base_state(restored: Restored, platform: PlatformInfo): BaseState {
  return {
    activeTab: restored.activeTab,
    resultsTab: restored.resultsTab,
    activeGoal: restored.activeGoal,
    activeFilters: new Set(),
    query: "",
    scanResults: restored.scanResults,
    selectedPaths: restored.selectedPaths,
    settings: restored.settings,
    theme: restored.theme,
    disk: initialDiskStatus,
    prescan: initialPrescanStatus,
    monitorEnabled: false,
    launchAtLogin: false,
    appVersion: "",
    fullDiskAccess: null,
    tourOpen: restored.tourOpen,
    monitorIntroSeen: restored.monitorIntroSeen,
    fdaNoticeDismissed: restored.fdaNoticeDismissed,
    cleanHistory: restored.cleanHistory,
    notice: null,
    lastError: "",
    platform,
  };
}

/** The commands the shared state reads the background figures with. */
export type BaseCommands = Pick<
  typeof Commands,
  "isLaunchAtLoginEnabled" | "getPrescanStatus" | "hasFullDiskAccess" | "getDiskStatus" | "getPlatform"
>;

export interface BaseFlowDeps {
  commands: BaseCommands;
  /** The page's storage; every write goes through its guarded writer. */
  storage: PageStore;
  restored: Restored;
}

export interface BaseFlow extends BaseOperations {
  store: Store<BaseState>;
  /** What the start-up sequence sets, each dropped once the page has ended. */
  startup: {
    setAppVersion(version: string): void;
    setMonitorEnabled(on: boolean): void;
    setPrescanActive(active: boolean): void;
    setPrescanProgress(progress: PrescanProgress): void;
  };
  /** The page has ended: answers that arrive later are dropped. */
  dispose(): void;
}

export function createBaseFlow({ commands, storage, restored }: BaseFlowDeps): BaseFlow {
  const store = createStore(initial_base_state(restored, commands.getPlatform()));
  const step = (e: BaseEvent) => store.set((s) => base_step(s, e));
  const setter =
    <K extends Plain>(key: K) =>
    (value: BaseState[K]) =>
      step({ type: "set", key, value } as BaseEvent);
  // Answers that arrive after the page has ended are dropped.
  let alive = true;
  const live =
    <T>(apply: (v: T) => void) =>
    (v: T) => {
      if (alive) apply(v);
    };

  const setMonitorEnabled = setter("monitorEnabled");
  const setLaunchAtLogin = setter("launchAtLogin");
  const setPrescanStatus = setter("prescan");

  return {
    store,
    dispose: () => {
      alive = false;
    },

    showScreen: setter("activeTab"),
    open_goal: (goal, category, results) => step({ type: "goal-opened", goal, category, results }),
    setResultsTab: setter("resultsTab"),
    setActiveFilters: setter("activeFilters"),
    setQuery: setter("query"),
    setScanResults: setter("scanResults"),
    setSelectedPaths: setter("selectedPaths"),
    setSettings: setter("settings"),
    set_theme(theme) {
      step({ type: "set", key: "theme", value: theme });
      storage.write("tolvaTheme", theme);
    },
    notify: (type, text) => step({ type: "notified", notice: { type, text } }),
    dismissNotice: () => step({ type: "notice-dismissed" }),

    setPrescanStatus,
    setMonitorEnabled,
    setLaunchAtLogin,
    startup: {
      setAppVersion: live(setter("appVersion")),
      setMonitorEnabled: live(setMonitorEnabled),
      setPrescanActive: live((active: boolean) => step({ type: "prescan-active", active })),
      setPrescanProgress: live((progress: PrescanProgress) => step({ type: "prescan-progress", progress })),
    },

    async read_launch_at_login() {
      try {
        const on = await commands.isLaunchAtLoginEnabled();
        if (alive) setLaunchAtLogin(on === true);
      } catch (e) {
        console.error("Could not read launch-at-login state:", e);
      }
    },
    async refresh_prescan_status() {
      try {
        const status = await commands.getPrescanStatus();
        if (alive) setPrescanStatus(status);
      } catch {
        // Not logged: the next poll or event brings the chip up to date.
      }
    },
    async check_full_disk_access() {
      try {
        const granted = await commands.hasFullDiskAccess();
        if (alive) step({ type: "set", key: "fullDiskAccess", value: granted === true });
      } catch (e) {
        console.error("Could not read Full Disk Access state:", e);
      }
    },
    async refresh_disk_status() {
      try {
        const status = await commands.getDiskStatus();
        if (alive) step({ type: "set", key: "disk", value: status });
      } catch (e) {
        console.error("Failed to fetch disk status:", e);
      }
    },

    open_tour: () => step({ type: "set", key: "tourOpen", value: true }),
    close_tour() {
      step({ type: "set", key: "tourOpen", value: false });
      storage.setFlag("tolvaTourSeen");
    },
    dismiss_fda_notice() {
      step({ type: "set", key: "fdaNoticeDismissed", value: true });
      storage.setFlag("tolvaFdaNoticeDismissed");
    },
    answer_monitor_intro() {
      step({ type: "set", key: "monitorIntroSeen", value: true });
      storage.setFlag("tolvaMonitorIntroSeen");
    },
    setCleanHistory(history) {
      step({ type: "set", key: "cleanHistory", value: history });
      storage.writeJson("tolvaCleanHistory", history);
    },
  };
}
