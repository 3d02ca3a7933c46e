// The base slice of the page state: what the frame shows and every screen
// shares — the screen, the goal and category, the results and the selection,
// the settings, the theme, the notice, the background figures and the
// first-run flags. It also runs the start-up sequence.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import type { CategoryKey, GoalKey } from "../model/categories";
import { goal_by_key, goal_results_tab, type UiTab } from "../model/navigation";
import type { PlatformInfo } from "../model/platform";
import type { DiskStatus, PartialScanResults, PrescanStatus } from "../model/types";
import type { Restored } from "./restore";
import type { AppSettings } from "./settings";
import type { PageStore } from "./storage";
import { runStartup } from "./startup";
import { useAppliedTheme, type ThemeSetting } from "./theme";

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

export interface Base {
  /** The page's storage; every write goes through its guarded writer. */
  store: PageStore;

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

/**
 * Writes a key whenever its value changes, the first render included. It is written in the
 * same commit as the screen it goes with, so a reload can never find the store behind what
 * was shown (a plain effect runs only after the next frame).
 */
function usePersist(
  store: PageStore,
  key: Parameters<PageStore["write"]>[0],
  text: string | null,
  held: string | null = null,
): void {
  // The first write is skipped only when the store already holds this very text (a restored result).
  const first = useRef(true);
  useLayoutEffect(() => {
    const unchanged = first.current && held !== null && text === held;
    first.current = false;
    if (!unchanged) store.write(key, text);
  }, [store, key, text]);
}

export function useBaseSlice(store: PageStore, restored: Restored): Base {
  const [activeTab, showScreen] = useState<UiTab>(restored.activeTab);
  const [resultsTab, setResultsTab] = useState<CategoryKey>(restored.resultsTab);
  const [activeGoal, setActiveGoal] = useState<GoalKey>(restored.activeGoal);
  const [activeFilters, setActiveFilters] = useState<ReadonlySet<CategoryKey>>(() => new Set());
  const [query, setQuery] = useState("");
  const [scanResults, setScanResults] = useState(restored.scanResults);
  const [selectedPaths, setSelectedPaths] = useState<ReadonlySet<string>>(restored.selectedPaths);
  const [settings, setSettings] = useState(restored.settings);
  const [theme, setTheme] = useState(restored.theme);
  const [disk, setDisk] = useState(initialDiskStatus);
  const [prescan, setPrescanStatus] = useState(initialPrescanStatus);
  const [monitorEnabled, setMonitorEnabled] = useState(false);
  const [launchAtLogin, setLaunchAtLogin] = useState(false);
  const [appVersion, setAppVersion] = useState("");
  const [fullDiskAccess, setFullDiskAccess] = useState<boolean | null>(null);
  const [tourOpen, setTourOpen] = useState(restored.tourOpen);
  const [monitorIntroSeen, setMonitorIntroSeen] = useState(restored.monitorIntroSeen);
  const [fdaNoticeDismissed, setFdaNoticeDismissed] = useState(restored.fdaNoticeDismissed);
  const [cleanHistory, setHistory] = useState<readonly unknown[]>(restored.cleanHistory);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [lastError, setLastError] = useState("");
  const [platform] = useState(commands.getPlatform);

  // Answers that arrive after the page has ended are dropped.
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const read_launch_at_login = useCallback(async () => {
    try {
      const on = await commands.isLaunchAtLoginEnabled();
      if (alive.current) setLaunchAtLogin(on === true);
    } catch (e) {
      console.error("Could not read launch-at-login state:", e);
    }
  }, []);

  const refresh_prescan_status = useCallback(async () => {
    try {
      const status = await commands.getPrescanStatus();
      if (alive.current) setPrescanStatus(status);
    } catch {
      // Not logged: the next poll or event brings the chip up to date.
    }
  }, []);

  const check_full_disk_access = useCallback(async () => {
    try {
      const granted = await commands.hasFullDiskAccess();
      if (alive.current) setFullDiskAccess(granted === true);
    } catch (e) {
      console.error("Could not read Full Disk Access state:", e);
    }
  }, []);

  const refresh_disk_status = useCallback(async () => {
    try {
      const status = await commands.getDiskStatus();
      if (alive.current) setDisk(status);
    } catch (e) {
      console.error("Failed to fetch disk status:", e);
    }
  }, []);

  useAppliedTheme(theme);

  // A notice stays 7 s after the last notify; a new one (even of the same
  // text) is a new object and restarts the timer.
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  // The start-up sequence, once, right after the first drawing.
  useEffect(
    () =>
      runStartup({
        setAppVersion: (v) => alive.current && setAppVersion(v),
        setMonitorEnabled: (on) => alive.current && setMonitorEnabled(on),
        setPrescanActive: (active) => alive.current && setPrescanStatus((s) => ({ ...s, active })),
        setPrescanProgress: (p) =>
          alive.current && setPrescanStatus((s) => ({ ...s, active: true, currentPath: p.path, indexedDirs: p.indexed })),
        read_launch_at_login,
        refresh_prescan_status,
        check_full_disk_access,
        refresh_disk_status,
      }),
    [],
  );

  // Page storage: written at start (step 3 and step 9 of the sequence) and
  // after every change. The effects run after the start-up's first calls.
  // A restored result keeps the text it was read from: a large result is not written out again.
  const resultsText = useMemo(
    () =>
      scanResults === restored.scanResults && restored.scanResultsText !== null
        ? restored.scanResultsText
        : scanResults
          ? JSON.stringify(scanResults)
          : null,
    [scanResults],
  );
  const selectedText = useMemo(() => JSON.stringify([...selectedPaths]), [selectedPaths]);
  const settingsText = useMemo(() => JSON.stringify(settings), [settings]);
  usePersist(store, "tolvaSettings", settingsText);
  usePersist(store, "scanResults", resultsText, restored.scanResultsText);
  usePersist(store, "activeTab", activeTab);
  usePersist(store, "resultsTab", resultsTab);
  usePersist(store, "selectedPaths", selectedText);

  const open_goal = useCallback(
    (goalKey: string, category?: CategoryKey, results?: PartialScanResults | null) => {
      const goal = goal_by_key(goalKey);
      if (!goal) return;
      const given = results === undefined ? scanResults : results;
      setResultsTab((current) => goal_results_tab(goal, current, category, given));
      setActiveFilters(new Set(category === undefined ? [] : [category]));
      setActiveGoal(goal.key);
      showScreen("results");
    },
    [scanResults],
  );

  const set_theme = useCallback(
    (t: ThemeSetting) => {
      setTheme(t);
      store.write("tolvaTheme", t);
    },
    [store],
  );

  const notify = useCallback((type: NoticeType, text: string) => {
    setNotice({ type, text });
    if (type === "error") setLastError(text);
  }, []);

  return {
    store,
    activeTab,
    resultsTab,
    activeGoal,
    activeFilters,
    query,
    scanResults,
    selectedPaths,
    settings,
    theme,
    disk,
    prescan,
    monitorEnabled,
    launchAtLogin,
    appVersion,
    fullDiskAccess,
    tourOpen,
    monitorIntroSeen,
    fdaNoticeDismissed,
    cleanHistory,
    notice,
    lastError,
    platform,

    showScreen,
    open_goal,
    setResultsTab,
    setActiveFilters,
    setQuery,
    setScanResults,
    setSelectedPaths,
    setSettings,
    set_theme,
    notify,
    dismissNotice: () => setNotice(null),

    setPrescanStatus,
    setMonitorEnabled,
    setLaunchAtLogin,
    read_launch_at_login,
    refresh_prescan_status,
    check_full_disk_access,
    refresh_disk_status,

    open_tour: () => setTourOpen(true),
    close_tour: () => {
      setTourOpen(false);
      store.setFlag("tolvaTourSeen");
    },
    dismiss_fda_notice: () => {
      setFdaNoticeDismissed(true);
      store.setFlag("tolvaFdaNoticeDismissed");
    },
    answer_monitor_intro: () => {
      setMonitorIntroSeen(true);
      store.setFlag("tolvaMonitorIntroSeen");
    },
    setCleanHistory: (history) => {
      setHistory(history);
      store.writeJson("tolvaCleanHistory", history);
    },
  };
}
