// The review dialog, the clean and the success screen's figures as a plain
// store: `clean_step` says how each event changes the state, and the flow
// runs the commands (through the commands it is given) and feeds it events.
//
// One clean at a time: from the review's Clean until the clean has ended (or
// the running-apps dialog is closed) `cleanRunning` is true; the Clean buttons
// and the scan buttons are disabled meanwhile and `open_review` refuses. The
// end of a clean trims the results and the selection as they are then, so
// nothing that changed while it ran (a tick, a keep) is undone. What it sends
// is what the review showed when its Clean was pressed, less what has been
// unticked since: a goal opened or a tick made before the clean starts (while
// the running-apps check runs) adds nothing to it.
import type * as Commands from "../commands";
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
import { record_clean, type CleanRecord } from "../model/history";
import type { CleanError, CleanProgressPayload, CleanResult } from "../model/types";
import type { Base } from "../state/base";
import { createStore, type Store } from "./store";

export interface RunningApps {
  apps: string[];
  checking: boolean;
}

export interface CleanState {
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
}

export interface CleanOperations {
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

export const initialCleanState: CleanState = {
  reviewOpen: false,
  reviewSource: "results",
  reviewPicks: null,
  runningApps: null,
  cleanRunning: false,
  cleanStatusText: "",
  cleanPath: "",
  cleanCurrent: 0,
  cleanTotal: 0,
  cleanFreedBytes: 0,
  cleanTrashedBytes: 0,
  freeBefore: 0,
  cleanErrors: [],
  emptyingTrash: false,
};

export type CleanEvent =
  | { type: "review-opened"; source: CleanSource; picks?: ExplorerPicks }
  | { type: "review-closed" }
  /** The review's Clean: the clean is under way from here on. */
  | { type: "confirmed" }
  | { type: "apps-running"; apps: string[] }
  | { type: "apps-checked-again" }
  /** Nothing runs any more: the dialog goes and the clean goes on. */
  | { type: "apps-closed" }
  /** The dialog closed by the user: no clean. */
  | { type: "apps-dialog-closed" }
  | { type: "clean-started"; freeBefore: number; paths: number }
  | { type: "progress"; progress: CleanProgressPayload }
  | { type: "snapshots-asked" }
  | { type: "finishing"; paths: number }
  | { type: "cleaned"; record: CleanRecord }
  | { type: "clean-ended" }
  | { type: "emptying-started" }
  /** `freed` is the answer of empty_trash, which counts only when it is a number. */
  | { type: "trash-emptied"; freed: unknown }
  | { type: "emptying-ended" };

const noPicks = (): ExplorerPicks => ({ entries: [], picks: new Set() });

/** The state after one event; a review does not open while a clean runs. */
export function clean_step(s: CleanState, e: CleanEvent): CleanState {
  switch (e.type) {
    case "review-opened":
      if (s.cleanRunning) return s;
      return { ...s, reviewSource: e.source, reviewPicks: e.source === "explorer" ? (e.picks ?? noPicks()) : null, reviewOpen: true };
    case "review-closed":
      return { ...s, reviewOpen: false };
    case "confirmed":
      return { ...s, reviewOpen: false, cleanRunning: true };
    case "apps-running":
      return { ...s, runningApps: { apps: e.apps, checking: false } };
    case "apps-checked-again":
      return s.runningApps ? { ...s, runningApps: { ...s.runningApps, checking: true } } : s;
    case "apps-closed":
      return { ...s, runningApps: null };
    case "apps-dialog-closed":
      return { ...s, runningApps: null, cleanRunning: false };
    case "clean-started":
      // cleanFreedBytes keeps the last clean's figure until this one has ended.
      return {
        ...s,
        cleanRunning: true,
        cleanStatusText: e.paths > 0 ? CleanTexts.removing : CleanTexts.preparing,
        cleanPath: "",
        cleanCurrent: 0,
        cleanTotal: e.paths,
        cleanErrors: [],
        cleanTrashedBytes: 0,
        freeBefore: e.freeBefore,
      };
    case "progress":
      return { ...s, cleanCurrent: e.progress.current, cleanTotal: e.progress.total, cleanPath: e.progress.path ?? "" };
    case "snapshots-asked":
      return { ...s, cleanStatusText: CleanTexts.snapshots, cleanPath: "" };
    case "finishing":
      return { ...s, cleanCurrent: e.paths, cleanTotal: e.paths, cleanStatusText: CleanTexts.finishing };
    case "cleaned":
      return { ...s, cleanFreedBytes: e.record.freedBytes, cleanTrashedBytes: e.record.trashedBytes, cleanErrors: [...e.record.errors] };
    case "clean-ended":
      return { ...s, cleanRunning: false };
    case "emptying-started":
      return { ...s, emptyingTrash: true };
    case "trash-emptied":
      return { ...s, cleanFreedBytes: s.cleanFreedBytes + (typeof e.freed === "number" ? e.freed : 0), cleanTrashedBytes: 0 };
    case "emptying-ended":
      return { ...s, emptyingTrash: false };
  }
}

/** The commands the clean sends. */
export type CleanCommands = Pick<typeof Commands, "onEvent" | "cleanFiles" | "deleteSnapshots" | "checkRunningApps" | "emptyTrash">;

/** What the clean reads of the rest of the page and the operations it calls there. */
export type CleanPage = Pick<
  Base,
  "notify" | "showScreen" | "setScanResults" | "setSelectedPaths" | "setCleanHistory" | "refresh_disk_status"
> & {
  /** The page's results, selection, goal, settings, disk and history as last drawn. */
  state(): Pick<Base, "scanResults" | "selectedPaths" | "activeGoal" | "settings" | "disk" | "cleanHistory">;
};

export interface CleanFlowDeps {
  commands: CleanCommands;
  page: CleanPage;
  /** Resolves after `ms` milliseconds. */
  wait(ms: number): Promise<void>;
  /** Milliseconds, for the cleaning screen's least time. */
  now(): number;
}

export interface CleanFlow extends CleanOperations {
  store: Store<CleanState>;
  /** The page has ended: answers that arrive later are dropped. */
  dispose(): void;
}

export function createCleanFlow({ commands, page, wait, now }: CleanFlowDeps): CleanFlow {
  const store = createStore(initialCleanState);
  const state = store.getState;
  const step = (e: CleanEvent) => store.set((s) => clean_step(s, e));

  // What the review's Clean confirmed: the clean sends it, less what has been unticked
  // since, and the running-apps check (and every Check again) asks about its apps.
  let confirmed: { request: CleanRequest; apps: string[] } = { request: { paths: [], trashPaths: [], snapshotIds: [] }, apps: [] };
  // The current run; an answer of any other run (or after the page has ended) is dropped.
  let run = 0;
  let alive = true;

  const failed = (notice: string) => {
    page.notify("error", notice);
    page.showScreen("results");
    step({ type: "clean-ended" });
  };

  /** The clean itself: the confirmed request, with the selection and settings as they stand when it starts. */
  async function run_clean(): Promise<void> {
    const id = ++run;
    const current = () => alive && run === id;
    const s = page.state();
    page.showScreen("cleaning");
    const request = request_at_start(state().reviewSource, confirmed.request, s.selectedPaths);
    const started = now();
    const n = request.paths.length;
    step({ type: "clean-started", freeBefore: s.disk.free, paths: n });

    let result: CleanResult;
    try {
      let unlisten: Commands.UnlistenFn | undefined;
      try {
        unlisten = await commands.onEvent("clean-progress", (progress) => {
          if (current()) step({ type: "progress", progress });
        });
        result = n > 0 ? await commands.cleanFiles(clean_files_args(request, s.settings)) : empty_clean_result();
      } finally {
        unlisten?.();
      }
      if (!current()) return;
      if (request.snapshotIds.length > 0) {
        step({ type: "snapshots-asked" });
        const snapshots = await commands.deleteSnapshots(request.snapshotIds);
        if (!current()) return;
        result = with_snapshot_errors(result, snapshots);
      }
    } catch (e) {
      if (!current()) return;
      console.error("Clean failed:", e);
      failed(`Failed to clean files: ${error_text(e)}`);
      return;
    }

    step({ type: "finishing", paths: n });
    const left = CLEAN_MIN_MS - (now() - started);
    if (left > 0) await wait(left);
    if (!current()) return;

    const record = clean_record(request, result);
    if (!record) {
      failed(CleanTexts.failed);
      return;
    }
    step({ type: "cleaned", record });
    page.setCleanHistory(record_clean(page.state().cleanHistory, record, new Date(now())));
    // The results as they are now: anything changed while the clean ran stays changed.
    const after = page.state();
    if (after.scanResults) {
      const trimmed = trim_after_clean(after.scanResults, after.selectedPaths, request, record);
      page.setScanResults(trimmed.results);
      page.setSelectedPaths(trimmed.selection);
    }
    await page.refresh_disk_status();
    if (!current()) return;
    page.showScreen("success");
    step({ type: "clean-ended" });
  }

  async function running(names: string[]): Promise<string[]> {
    try {
      const answer = await commands.checkRunningApps(names);
      return Array.isArray(answer) ? answer : [];
    } catch (e) {
      console.error("Could not check running apps:", e);
      return [];
    }
  }

  return {
    store,
    dispose: () => {
      alive = false;
    },

    open_review(source: CleanSource = "results", picks?: ExplorerPicks) {
      if (state().cleanRunning) return;
      if (source !== "explorer") {
        const s = page.state();
        const set = fully_selected_duplicate_set(s.scanResults, s.selectedPaths);
        if (set) {
          const name = set.categoryName.split(" — ")[0];
          page.notify("error", `Keep at least one copy of ${name}. Untick one copy, then clean again.`);
          return;
        }
      }
      step({ type: "review-opened", source, picks });
    },

    close_review: () => step({ type: "review-closed" }),

    async confirm_clean() {
      if (state().cleanRunning) return;
      step({ type: "confirmed" });
      const s = page.state();
      const { reviewSource, reviewPicks } = state();
      confirmed =
        reviewSource === "explorer"
          ? { request: explorer_clean_request(reviewPicks ?? noPicks()), apps: [] }
          : {
              request: build_clean_request(s.scanResults, s.selectedPaths, s.activeGoal),
              apps: running_app_names(s.scanResults, s.selectedPaths, s.activeGoal),
            };
      if (confirmed.apps.length > 0) {
        const apps = await running(confirmed.apps);
        if (!alive) return;
        if (apps.length > 0) {
          step({ type: "apps-running", apps });
          return;
        }
      }
      await run_clean();
    },

    async recheck_running_apps() {
      const open = state().runningApps;
      if (!open || open.checking) return;
      step({ type: "apps-checked-again" });
      const apps = await running(confirmed.apps);
      if (!alive) return;
      // Closed while the check ran: no clean.
      if (!state().runningApps) return;
      if (apps.length > 0) {
        step({ type: "apps-running", apps });
        return;
      }
      step({ type: "apps-closed" });
      await run_clean();
    },

    close_running_apps: () => step({ type: "apps-dialog-closed" }),

    async empty_trash_now() {
      if (state().emptyingTrash) return;
      step({ type: "emptying-started" });
      try {
        const freed = await commands.emptyTrash(page.state().settings.keepPaths);
        if (!alive) return;
        step({ type: "trash-emptied", freed });
        await page.refresh_disk_status();
      } catch (e) {
        if (alive) page.notify("error", error_text(e));
      } finally {
        if (alive) step({ type: "emptying-ended" });
      }
    },
  };
}
