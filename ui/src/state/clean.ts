// State and operations of the review dialog, the clean and the success screen.
// See app.tsx for how a slice is built.
//
// One clean at a time: from the review's Clean until the clean has ended (or
// the running-apps dialog is closed) `cleanRunning` is true; the Clean buttons
// and the scan buttons are disabled meanwhile and `open_review` refuses. The
// end of a clean trims the results and the selection as they are then, so
// nothing that changed while it ran (a tick, a keep) is undone. What it sends
// is what the review showed when its Clean was pressed, less what has been
// unticked since: a goal opened or a tick made before the clean starts (while
// the running-apps check runs) adds nothing to it.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import {
  build_clean_request,
  clean_files_args,
  clean_record,
  empty_clean_result,
  explorer_clean_request,
  request_at_start,
  running_app_names,
  trim_after_clean,
  with_snapshot_errors,
  type CleanRequest,
  type CleanSource,
  type ExplorerPicks,
} from "../model/clean";
import { fully_selected_duplicate_set } from "../model/figures";
import { error_text } from "../model/format";
import { record_clean } from "../model/history";
import type { CleanError, CleanResult } from "../model/types";
import type { Latest } from "./app";
import type { Base } from "./base";
import type { ResultsSlice } from "./results";
import type { ScanSlice } from "./scan";

export interface RunningApps {
  apps: string[];
  checking: boolean;
}

export interface CleanSlice {
  reviewOpen: boolean;
  reviewSource: CleanSource;
  /** What Explore Disk handed to the review; null for a review of the results. */
  reviewPicks: ExplorerPicks | null;
  /** RunningAppsModal is shown while not null. */
  runningApps: RunningApps | null;
  /** A clean is under way, from the review's Clean to its end. */
  cleanRunning: boolean;
  cleanStatusText: string;
  cleanPath: string;
  cleanCurrent: number;
  cleanTotal: number;
  cleanFreedBytes: number;
  cleanTrashedBytes: number;
  freeBefore: number;
  cleanErrors: CleanError[];
  emptyingTrash: boolean;

  /** The results' Clean button (no source) or Explore Disk's "Clean Selected" ("explorer", with its listing and picks). */
  open_review(source?: CleanSource, picks?: ExplorerPicks): void;
  close_review(): void;
  confirm_clean(): Promise<void>;
  recheck_running_apps(): Promise<void>;
  close_running_apps(): void;
  empty_trash_now(): Promise<void>;
}

export const CleanTexts = {
  preparing: "Preparing to clean...",
  removing: "Removing selected files...",
  snapshots: "Waiting for administrator approval to remove snapshots...",
  finishing: "Finishing up...",
  failed: "Cleanup encountered an error. Nothing was removed.",
} as const;

/** The cleaning screen stays up at least this long. */
export const CLEAN_MIN_MS = 600;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function useCleanSlice(app: Base & ScanSlice & ResultsSlice, latest: Latest): CleanSlice {
  const [reviewOpen, setReviewOpen] = useState(false);
  const [reviewSource, setReviewSource] = useState<CleanSource>("results");
  const [reviewPicks, setReviewPicks] = useState<ExplorerPicks | null>(null);
  const [runningApps, setRunningApps] = useState<RunningApps | null>(null);
  const [cleanRunning, setCleanRunning] = useState(false);
  const [cleanStatusText, setStatusText] = useState("");
  const [cleanPath, setPath] = useState("");
  const [cleanCurrent, setCurrent] = useState(0);
  const [cleanTotal, setTotal] = useState(0);
  const [cleanFreedBytes, setFreed] = useState(0);
  const [cleanTrashedBytes, setTrashed] = useState(0);
  const [freeBefore, setFreeBefore] = useState(0);
  const [cleanErrors, setErrors] = useState<CleanError[]>([]);
  const [emptyingTrash, setEmptying] = useState(false);

  // Read synchronously, so a second click in the same tick cannot start a second clean.
  const busy = useRef(false);
  const emptying = useRef(false);
  // What the review's Clean confirmed: the clean sends it, less what has been unticked
  // since, and the running-apps check (and every Check again) asks about its apps.
  const confirmed = useRef<{ request: CleanRequest; apps: string[] }>({ request: { paths: [], trashPaths: [], snapshotIds: [] }, apps: [] });
  // The current run; an answer of any other run (or after the page has ended) is dropped.
  const run = useRef(0);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const { notify, showScreen, setScanResults, setSelectedPaths, setCleanHistory, refresh_disk_status } = app;

  const setBusy = (on: boolean) => {
    busy.current = on;
    setCleanRunning(on);
  };

  const open_review = useCallback(
    (source: CleanSource = "results", picks?: ExplorerPicks) => {
      if (busy.current) return;
      const s = latest();
      if (source !== "explorer") {
        const set = fully_selected_duplicate_set(s.scanResults, s.selectedPaths);
        if (set) {
          const name = set.categoryName.split(" — ")[0];
          notify("error", `Keep at least one copy of ${name}. Untick one copy, then clean again.`);
          return;
        }
      }
      setReviewSource(source);
      setReviewPicks(source === "explorer" ? (picks ?? { entries: [], picks: new Set() }) : null);
      setReviewOpen(true);
    },
    [latest, notify],
  );

  /** The clean itself: the confirmed request, with the selection and settings as they stand when it starts. */
  const run_clean = useCallback(async () => {
    const id = ++run.current;
    const current = () => alive.current && run.current === id;
    setBusy(true);
    const s = latest();
    showScreen("cleaning");
    setStatusText(CleanTexts.preparing);
    setPath("");
    setCurrent(0);
    setTotal(0);
    setErrors([]);
    setTrashed(0);
    setFreeBefore(s.disk.free);

    const request = request_at_start(s.reviewSource, confirmed.current.request, s.selectedPaths);
    const started = Date.now();
    const n = request.paths.length;
    setTotal(n);
    setStatusText(n > 0 ? CleanTexts.removing : CleanTexts.preparing);

    let result: CleanResult;
    try {
      let unlisten: commands.UnlistenFn | undefined;
      try {
        unlisten = await commands.onEvent("clean-progress", (p) => {
          if (!current()) return;
          setCurrent(p.current);
          setTotal(p.total);
          setPath(p.path ?? "");
        });
        result = n > 0 ? await commands.cleanFiles(clean_files_args(request, s.settings)) : empty_clean_result();
      } finally {
        unlisten?.();
      }
      if (!current()) return;
      if (request.snapshotIds.length > 0) {
        setStatusText(CleanTexts.snapshots);
        setPath("");
        const snapshots = await commands.deleteSnapshots(request.snapshotIds);
        if (!current()) return;
        result = with_snapshot_errors(result, snapshots);
      }
    } catch (e) {
      if (!current()) return;
      console.error("Clean failed:", e);
      notify("error", `Failed to clean files: ${error_text(e)}`);
      showScreen("results");
      setBusy(false);
      return;
    }

    setCurrent(n);
    setTotal(n);
    setStatusText(CleanTexts.finishing);
    const left = CLEAN_MIN_MS - (Date.now() - started);
    if (left > 0) await wait(left);
    if (!current()) return;

    const record = clean_record(request, result);
    if (!record) {
      notify("error", CleanTexts.failed);
      showScreen("results");
      setBusy(false);
      return;
    }
    setFreed(record.freedBytes);
    setTrashed(record.trashedBytes);
    setErrors([...record.errors]);
    setCleanHistory(record_clean(latest().cleanHistory, record, new Date()));
    // The results as they are now: anything changed while the clean ran stays changed.
    const now = latest();
    if (now.scanResults) {
      const trimmed = trim_after_clean(now.scanResults, now.selectedPaths, request, record);
      setScanResults(trimmed.results);
      setSelectedPaths(trimmed.selection);
    }
    await refresh_disk_status();
    if (!current()) return;
    showScreen("success");
    setBusy(false);
  }, [latest, notify, showScreen, setScanResults, setSelectedPaths, setCleanHistory, refresh_disk_status]);

  const confirm_clean = useCallback(async () => {
    if (busy.current) return;
    setReviewOpen(false);
    setBusy(true);
    const s = latest();
    confirmed.current =
      s.reviewSource === "explorer"
        ? { request: explorer_clean_request(s.reviewPicks ?? { entries: [], picks: new Set() }), apps: [] }
        : {
            request: build_clean_request(s.scanResults, s.selectedPaths, s.activeGoal),
            apps: running_app_names(s.scanResults, s.selectedPaths, s.activeGoal),
          };
    const names = confirmed.current.apps;
    if (names.length > 0) {
      try {
        const running = await commands.checkRunningApps(names);
        if (!alive.current) return;
        if (Array.isArray(running) && running.length > 0) {
          setRunningApps({ apps: running, checking: false });
          return;
        }
      } catch (e) {
        console.error("Could not check running apps:", e);
      }
    }
    await run_clean();
  }, [latest, run_clean]);

  const recheck_running_apps = useCallback(async () => {
    const s = latest();
    if (!s.runningApps || s.runningApps.checking) return;
    setRunningApps({ ...s.runningApps, checking: true });
    let running: string[] = [];
    try {
      running = await commands.checkRunningApps(confirmed.current.apps);
    } catch (e) {
      console.error("Could not check running apps:", e);
    }
    if (!alive.current) return;
    // Closed while the check ran: no clean.
    if (!latest().runningApps) return;
    if (Array.isArray(running) && running.length > 0) {
      setRunningApps({ apps: running, checking: false });
      return;
    }
    setRunningApps(null);
    await run_clean();
  }, [latest, run_clean]);

  const close_running_apps = useCallback(() => {
    setRunningApps(null);
    setBusy(false);
  }, []);

  const empty_trash_now = useCallback(async () => {
    if (emptying.current) return;
    emptying.current = true;
    setEmptying(true);
    try {
      const freed = await commands.emptyTrash(latest().settings.keepPaths);
      if (!alive.current) return;
      setFreed((f) => f + (typeof freed === "number" ? freed : 0));
      setTrashed(0);
      await refresh_disk_status();
    } catch (e) {
      if (alive.current) notify("error", error_text(e));
    } finally {
      emptying.current = false;
      if (alive.current) setEmptying(false);
    }
  }, [latest, notify, refresh_disk_status]);

  return {
    reviewOpen,
    reviewSource,
    reviewPicks,
    runningApps,
    cleanRunning,
    cleanStatusText,
    cleanPath,
    cleanCurrent,
    cleanTotal,
    cleanFreedBytes,
    cleanTrashedBytes,
    freeBefore,
    cleanErrors,
    emptyingTrash,

    open_review,
    close_review: useCallback(() => setReviewOpen(false), []),
    confirm_clean,
    recheck_running_apps,
    close_running_apps,
    empty_trash_now,
  };
}
