// State and operations of Explore Disk, the settings screen and the update
// check. See app.tsx for how a slice is built.
//
// Listings may overlap (crumbs and roots stay usable while one runs): each
// listing has its own run number, and only the latest one's answer, progress
// and loading state reach the screen; an earlier one's clock and listener end
// when the next begins. Opening another folder drops the picks, so what the
// footer counts is what the review lists and the clean sends.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import { supportEmail } from "../config";
import { EXPLORE_CLOCK_MS, listing_error, picks_without } from "../model/explore";
import { error_text } from "../model/format";
import { history_copy_text, problem_mail_url, support_mail_url, type HistoryEntryView } from "../model/support";
import type { SubItem } from "../model/types";
import type { Latest } from "./app";
import type { Base } from "./base";
import type { CleanSlice } from "./clean";
import type { ResultsSlice } from "./results";
import type { ScanSlice } from "./scan";
import { useUpdateCheck, type UpdateCheck } from "./update";

export interface ExploreProgress {
  path: string;
  bytes: number;
  /** Seconds since the listing began, fractional. */
  elapsed: number;
}

/** The preference switches of the settings screen. */
export type Preference = "skipNodeModules" | "ignoreSystemWriteFailures" | "scanSnapshots";

export interface ExploreSlice extends UpdateCheck {
  explorerPath: string;
  explorerEntries: readonly SubItem[];
  explorerPicks: ReadonlySet<string>;
  explorerRoots: readonly string[];
  explorerLoading: boolean;
  explorerError: string;
  explorerIsRoot: boolean;
  explorerFromCache: boolean;
  explorerProgress: ExploreProgress | null;

  /** Shows Explore Disk; reads the roots when missing and lists the home folder when nothing is shown yet. */
  open_explorer(): void;
  /** Lists one folder; an empty path is the home folder. */
  explore_folder(path: string): Promise<void>;
  toggle_pick(path: string): void;
  clear_picks(): void;
  /** Keep on a row: on the keep list, and out of the picks with everything under it. */
  keep_explorer_path(path: string): void;
  /** "Clean Selected": the common review, for the picked rows of the listing shown. */
  clean_selected(): void;

  set_preference(key: Preference, on: boolean): void;
  unkeep_path(path: string): void;
  /** Switches the low-space monitor (the settings switch and the dashboard's intro); launch at login is read again after switching it on. */
  toggle_monitor(enabled: boolean): Promise<void>;
  toggle_launch_at_login(enabled: boolean): Promise<void>;
  toggle_prescan(enabled: boolean): Promise<void>;
  /** Copy list of a history entry; call it straight from the click (the clipboard wants the user's gesture). */
  copy_history(entry: HistoryEntryView): void;
  start_tour(): void;
  email_support(): void;
  report_problem(): void;
}


export function useExploreSlice(app: Base & ScanSlice & ResultsSlice & CleanSlice, latest: Latest): ExploreSlice {
  const [explorerPath, setPath] = useState("");
  const [explorerEntries, setEntries] = useState<readonly SubItem[]>([]);
  const [explorerPicks, setPicks] = useState<ReadonlySet<string>>(() => new Set());
  const [explorerRoots, setRoots] = useState<readonly string[]>([]);
  const [explorerLoading, setLoading] = useState(false);
  const [explorerError, setError] = useState("");
  const [explorerIsRoot, setIsRoot] = useState(true);
  const [explorerFromCache, setFromCache] = useState(false);
  const [explorerProgress, setProgress] = useState<ExploreProgress | null>(null);

  const { notify, showScreen, setSettings, setMonitorEnabled, setLaunchAtLogin, setPrescanStatus, read_launch_at_login, store } =
    app;

  const alive = useRef(true);
  const run = useRef(0);
  const endListing = useRef<() => void>(() => {});
  useEffect(
    () => () => {
      alive.current = false;
      endListing.current();
    },
    [],
  );

  const explore_folder = useCallback(async (path: string) => {
    endListing.current();
    const id = ++run.current;
    const current = () => alive.current && run.current === id;
    let ended = false;
    let stopListening: (() => void) | null = null;
    const started = Date.now();
    const clock = setInterval(() => {
      if (current()) setProgress((p) => p && { ...p, elapsed: (Date.now() - started) / 1000 });
    }, EXPLORE_CLOCK_MS);
    const end = () => {
      if (ended) return;
      ended = true;
      clearInterval(clock);
      stopListening?.();
    };
    endListing.current = end;

    setLoading(true);
    setError("");
    setFromCache(false);
    setProgress({ path: "", bytes: 0, elapsed: 0 });

    try {
      const stop = await commands.onEvent("explore-progress", (p) => {
        if (ended || !current()) return;
        setProgress(
          (prev) =>
            prev && {
              ...prev,
              path: typeof p?.path === "string" && p.path !== "" ? p.path : prev.path,
              bytes: typeof p?.bytesScanned === "number" && p.bytesScanned !== 0 ? p.bytesScanned : prev.bytes,
            },
        );
      });
      if (ended) stop();
      else stopListening = stop;
    } catch {
      // The listing goes on without progress: the panel keeps its clock.
    }

    try {
      const result = await commands.explorePath(path);
      if (current()) {
        // Picks belong to the listing they were made in: the footer, the
        // review and the clean then all count the same rows.
        if (result.path !== latest().explorerPath) setPicks(new Set());
        setPath(result.path);
        setEntries(Array.isArray(result.entries) ? result.entries : []);
        setIsRoot(result.isRoot === true);
        setFromCache(result.fromCache === true);
      }
    } catch (e) {
      if (current()) {
        setError(listing_error(e));
        setEntries([]);
      }
    } finally {
      end();
      if (current()) {
        setProgress(null);
        setLoading(false);
      }
    }
  }, [latest]);

  const open_explorer = useCallback(() => {
    showScreen("explorer");
    const s = latest();
    if (s.explorerRoots.length === 0) {
      commands.explorerRoots().then(
        (roots) => alive.current && setRoots(Array.isArray(roots) ? roots : []),
        (e) => console.error("Could not read the explorer roots:", e),
      );
    }
    if (s.explorerPath === "" && !s.explorerLoading) void explore_folder("");
  }, [showScreen, latest, explore_folder]);

  const toggle_pick = useCallback((path: string) => {
    setPicks((picks) => {
      const next = new Set(picks);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  }, []);

  const keep_explorer_path = useCallback(
    (path: string) => {
      latest().keep_path(path);
      setPicks((picks) => picks_without(picks, path));
    },
    [latest],
  );

  const clean_selected = useCallback(() => {
    const s = latest();
    s.open_review("explorer", { entries: s.explorerEntries, picks: s.explorerPicks });
  }, [latest]);

  // --- settings ---

  const set_preference = useCallback(
    (key: Preference, on: boolean) => setSettings({ ...latest().settings, [key]: on }),
    [latest, setSettings],
  );

  const unkeep_path = useCallback(
    (path: string) => {
      const settings = latest().settings;
      setSettings({ ...settings, keepPaths: settings.keepPaths.filter((k) => k !== path) });
    },
    [latest, setSettings],
  );

  const toggle_monitor = useCallback(
    async (enabled: boolean) => {
      try {
        const config = await commands.setMonitorConfig(enabled);
        if (!alive.current) return;
        setMonitorEnabled(config?.monitorEnabled === true);
        if (enabled) await read_launch_at_login();
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change disk monitoring: ${error_text(e)}. Try again, or restart Tolva if it keeps failing.`);
      }
    },
    [notify, setMonitorEnabled, read_launch_at_login],
  );

  const toggle_launch_at_login = useCallback(
    async (enabled: boolean) => {
      try {
        await commands.setLaunchAtLogin(enabled);
        if (alive.current) setLaunchAtLogin(enabled);
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change launch at login: ${error_text(e)}. ${commands.getPlatform().texts.launchAtLoginFailedHint}`);
      }
    },
    [notify, setLaunchAtLogin],
  );

  const toggle_prescan = useCallback(
    async (enabled: boolean) => {
      try {
        const status = await commands.setPrescanEnabled(enabled);
        if (alive.current) setPrescanStatus(status);
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change background indexing: ${error_text(e)}. Try again, or restart Tolva if it keeps failing.`);
      }
    },
    [notify, setPrescanStatus],
  );

  const copy_history = useCallback(
    (entry: HistoryEntryView) => {
      const failed = () => notify("error", "Could not copy to the clipboard. Select the list above and copy it by hand.");
      let writing: Promise<void>;
      try {
        writing = navigator.clipboard.writeText(history_copy_text(entry));
      } catch {
        failed();
        return;
      }
      writing.then(
        () => alive.current && notify("info", "Copied the list of removed files."),
        () => alive.current && failed(),
      );
    },
    [notify],
  );

  const update = useUpdateCheck(store, app.appVersion);

  return {
    explorerPath,
    explorerEntries,
    explorerPicks,
    explorerRoots,
    explorerLoading,
    explorerError,
    explorerIsRoot,
    explorerFromCache,
    explorerProgress,
    open_explorer,
    explore_folder,
    toggle_pick,
    clear_picks: useCallback(() => setPicks(new Set()), []),
    keep_explorer_path,
    clean_selected,

    set_preference,
    unkeep_path,
    toggle_monitor,
    toggle_launch_at_login,
    toggle_prescan,
    copy_history,
    start_tour: useCallback(() => {
      showScreen("dashboard");
      latest().open_tour();
    }, [showScreen, latest]),
    email_support: useCallback(() => {
      commands.openUrl(support_mail_url(supportEmail, latest().appVersion)).catch(() => {});
    }, [latest]),
    report_problem: useCallback(() => {
      const s = latest();
      commands
        .openUrl(problem_mail_url(supportEmail, s.appVersion, s.lastError, s.cleanHistory.length, commands.getPlatform().system))
        .catch(() => {});
    }, [latest]),
    ...update,
  };
}
