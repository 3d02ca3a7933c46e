// The base slice of the page state: what the frame shows and every screen
// shares — the screen, the goal and category, the results and the selection,
// the settings, the theme, the notice, the background figures and the
// first-run flags. The state and its operations are a plain store
// (flows/base.ts); this hook keeps it, draws again when it changes, writes
// the view state to storage with each drawing, runs the notice's clock and
// the start-up sequence.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import { NOTICE_MS, createBaseFlow, type BaseOperations, type BaseState } from "../flows/base";
import type { Restored } from "./restore";
import type { PageStore } from "./storage";
import { runStartup } from "./startup";
import { useAppliedTheme } from "./theme";
import { useStore } from "./use_store";

export { NOTICE_MS, initialDiskStatus, initialPrescanStatus, type Notice, type NoticeType } from "../flows/base";

export interface Base extends BaseState, BaseOperations {
  /** The page's storage; every write goes through its guarded writer. */
  store: PageStore;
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
  const [flow] = useState(() => createBaseFlow({ commands, storage: store, restored }));
  useEffect(() => flow.dispose, [flow]);
  const state = useStore(flow.store);
  const { activeTab, resultsTab, scanResults, selectedPaths, settings, theme, notice } = state;

  useAppliedTheme(theme);

  // A notice stays 7 s after the last notify; a new one (even of the same
  // text) is a new object and restarts the timer.
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(flow.dismissNotice, NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  // The start-up sequence, once, right after the first drawing.
  useEffect(
    () =>
      runStartup({
        ...flow.startup,
        read_launch_at_login: flow.read_launch_at_login,
        refresh_prescan_status: flow.refresh_prescan_status,
        check_full_disk_access: flow.check_full_disk_access,
        refresh_disk_status: flow.refresh_disk_status,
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

  return {
    store,
    ...state,

    showScreen: flow.showScreen,
    open_goal: flow.open_goal,
    setResultsTab: flow.setResultsTab,
    setActiveFilters: flow.setActiveFilters,
    setQuery: flow.setQuery,
    setScanResults: flow.setScanResults,
    setSelectedPaths: flow.setSelectedPaths,
    setSettings: flow.setSettings,
    set_theme: flow.set_theme,
    notify: flow.notify,
    dismissNotice: flow.dismissNotice,

    setPrescanStatus: flow.setPrescanStatus,
    setMonitorEnabled: flow.setMonitorEnabled,
    setLaunchAtLogin: flow.setLaunchAtLogin,
    read_launch_at_login: flow.read_launch_at_login,
    refresh_prescan_status: flow.refresh_prescan_status,
    check_full_disk_access: flow.check_full_disk_access,
    refresh_disk_status: flow.refresh_disk_status,

    open_tour: flow.open_tour,
    close_tour: flow.close_tour,
    dismiss_fda_notice: flow.dismiss_fda_notice,
    answer_monitor_intro: flow.answer_monitor_intro,
    setCleanHistory: flow.setCleanHistory,
  };
}
