// The dashboard's scan flow and the disk picker as a plain store:
// `scan_step` says how each event changes the state, and the flow runs the
// commands (through the commands it is given) and feeds it events.
//
// One scan at a time, and only the current run's answer counts: each run has
// an id, and its events, its answer and its failure are applied only while
// that id is the current one. Cancel ends the current run at once on the
// page; the core's run may still answer later (with partial results, or
// "cancelled"), and that answer is dropped, also when the user has started a
// new scan in the meantime.
import type * as Commands from "../commands";
import { FdaBanner } from "../model/notices";
import {
  default_selection,
  initial_volume_selection,
  needs_volume_picker,
  next_scan_step,
  toggle_volume_path,
  volume_paths_to_send,
} from "../model/scan";
import { without_kept } from "../model/selection";
import type { ProgressPayload, ScanResults, VolumeInfo } from "../model/types";
import type { Base } from "../state/base";
import { createStore, type Store } from "./store";

export interface VolumePickerState {
  volumes: VolumeInfo[];
  selected: ReadonlySet<string>;
}

export interface ScanState {
  scanStep: number;
  scanStatusText: string;
  scanPath: string;
  scanBytes: number;
  /** A scan run is in flight (its screen may have been left through the sidebar). */
  scanRunning: boolean;
  volumePicker: VolumePickerState | null;
}

export interface ScanOperations {
  /** Every Start Scan of the page; with a goal key, that goal's results open when the scan ends. */
  begin_scan(goal?: string): Promise<void>;
  toggle_volume(path: string): void;
  apply_volume_selection(): Promise<void>;
  close_volume_picker(): void;
  run_scan(): Promise<void>;
  stop_scan(): Promise<void>;

  /** The tour's last primary button: closes it, and starts the first scan when there are no results. */
  finish_tour(): void;
  open_fda_settings(): Promise<void>;
}

export const START_TEXT = "Initializing scanner...";

export const initialScanState: ScanState = {
  scanStep: 0,
  scanStatusText: "",
  scanPath: "",
  scanBytes: 0,
  scanRunning: false,
  volumePicker: null,
};

export type ScanEvent =
  | { type: "scan-started" }
  | { type: "progress"; progress: Partial<ProgressPayload> | null | undefined }
  | { type: "status"; text: unknown }
  | { type: "scan-ended" }
  | { type: "picker-opened"; volumes: VolumeInfo[] }
  | { type: "volume-toggled"; path: string }
  | { type: "picker-closed" };

/** The state after one event. */
export function scan_step(s: ScanState, e: ScanEvent): ScanState {
  switch (e.type) {
    case "scan-started":
      return { ...s, scanRunning: true, scanStep: 0, scanStatusText: START_TEXT, scanPath: "", scanBytes: 0 };
    case "progress": {
      const p = e.progress;
      // An event without a path or a figure leaves the last one shown.
      const path = typeof p?.path === "string" && p.path !== "" ? p.path : s.scanPath;
      const bytes = typeof p?.bytesScanned === "number" && p.bytesScanned !== 0 ? p.bytesScanned : s.scanBytes;
      return path === s.scanPath && bytes === s.scanBytes ? s : { ...s, scanPath: path, scanBytes: bytes };
    }
    case "status":
      return { ...s, scanStatusText: String(e.text), scanStep: next_scan_step(s.scanStep, e.text) };
    case "scan-ended":
      return { ...s, scanRunning: false };
    case "picker-opened":
      return { ...s, volumePicker: { volumes: e.volumes, selected: initial_volume_selection(e.volumes) } };
    case "volume-toggled": {
      const p = s.volumePicker;
      if (!p) return s;
      const v = p.volumes.find((x) => x.path === e.path);
      // The startup disk is always scanned.
      if (!v || v.isStartup) return s;
      return { ...s, volumePicker: { ...p, selected: toggle_volume_path(p.selected, e.path) } };
    }
    case "picker-closed":
      return { ...s, volumePicker: null };
  }
}

/** The commands the scan flow sends. */
export type ScanCommands = Pick<
  typeof Commands,
  "onEvent" | "startScan" | "cancelScan" | "listVolumes" | "setSelectedVolumes" | "openFullDiskAccessSettings"
>;

/** What the scan reads of the rest of the page and the operations it calls there. */
export type ScanPage = Pick<
  Base,
  "setScanResults" | "setSelectedPaths" | "showScreen" | "setResultsTab" | "notify" | "close_tour" | "open_goal"
> & {
  /** The page's storage, settings and results as last drawn. */
  state(): Pick<Base, "store" | "settings" | "scanResults">;
};

export interface ScanFlowDeps {
  commands: ScanCommands;
  page: ScanPage;
}

export interface ScanFlow extends ScanOperations {
  store: Store<ScanState>;
}

/** The goal to open when the running scan completes (the empty results screen asks for one). */
interface PendingGoal {
  goal: string;
  groupKey: null;
}

export function createScanFlow({ commands, page }: ScanFlowDeps): ScanFlow {
  const store = createStore(initialScanState);
  const state = store.getState;
  const step = (e: ScanEvent) => store.set((s) => scan_step(s, e));

  // Plain values, read when a call ends: a Cancel pressed while the call
  // is in flight is seen by its completion.
  let nextRun = 0;
  let currentRun: number | null = null;
  let pendingGoal: PendingGoal | null = null;
  let listing = false;

  async function run_scan(): Promise<void> {
    if (currentRun !== null) return;
    const run = ++nextRun;
    currentRun = run;
    const isCurrent = () => currentRun === run;

    const { store: pageStore, settings } = page.state();
    step({ type: "scan-started" });
    page.setScanResults(null);
    page.setSelectedPaths(new Set());
    page.showScreen("scanning");
    // At once, before the first await: a reload now must not restore the old results.
    pageStore.write("scanResults", null);
    pageStore.write("selectedPaths", null);
    pageStore.write("activeTab", "scanning");

    const stops: (() => void)[] = [];
    try {
      stops.push(
        await commands.onEvent("scan-progress", (progress) => {
          if (isCurrent()) step({ type: "progress", progress });
        }),
      );
      stops.push(
        await commands.onEvent("scan-status", (text) => {
          if (isCurrent()) step({ type: "status", text });
        }),
      );
      const { keepPaths } = settings;
      const results: ScanResults = await commands.startScan({
        skipNodeModules: settings.skipNodeModules,
        scanSnapshots: settings.scanSnapshots === true,
        keepPaths,
      });
      if (!isCurrent()) return;
      currentRun = null;
      step({ type: "scan-ended" });
      page.setScanResults(results);
      // What the keep list covers, or holds, the clean would refuse: not ticked.
      page.setSelectedPaths(without_kept(default_selection(results), keepPaths));
      const pending = pendingGoal;
      pendingGoal = null;
      if (pending) {
        page.open_goal(pending.goal, pending.groupKey ?? undefined, results);
      } else {
        page.setResultsTab("system");
        page.showScreen("dashboard");
      }
    } catch (e) {
      if (!isCurrent()) return;
      currentRun = null;
      step({ type: "scan-ended" });
      if (String(e) !== "cancelled") {
        console.error("Scan failed:", e);
        page.notify("error", `Scan failed: ${String(e)}`);
      }
      page.showScreen("dashboard");
    } finally {
      for (const stop of stops) stop();
    }
  }

  async function begin_scan(goal?: string): Promise<void> {
    if (currentRun !== null) {
      // A scan is already running: go back to it rather than start a second one.
      if (goal) pendingGoal = { goal, groupKey: null };
      page.showScreen("scanning");
      return;
    }
    if (listing) return;
    if (goal) pendingGoal = { goal, groupKey: null };
    listing = true;
    let volumes: VolumeInfo[] | null = null;
    try {
      volumes = await commands.listVolumes();
    } catch (e) {
      console.error("Could not list disks:", e);
    } finally {
      listing = false;
    }
    if (volumes && needs_volume_picker(volumes)) {
      step({ type: "picker-opened", volumes });
      return;
    }
    await run_scan();
  }

  return {
    store,
    begin_scan,
    run_scan,
    toggle_volume: (path) => step({ type: "volume-toggled", path }),

    async apply_volume_selection() {
      const picker = state().volumePicker;
      if (!picker) return;
      step({ type: "picker-closed" });
      try {
        await commands.setSelectedVolumes(volume_paths_to_send(picker.volumes, picker.selected));
      } catch (e) {
        console.error("Could not save disk selection:", e);
        page.notify("error", `Could not apply the disk selection: ${String(e)}`);
      }
      await run_scan();
    },

    close_volume_picker: () => step({ type: "picker-closed" }),

    async stop_scan() {
      // The run ends here for the page; whatever the core answers for it later is dropped.
      currentRun = null;
      pendingGoal = null;
      step({ type: "scan-ended" });
      try {
        await commands.cancelScan();
      } catch (e) {
        console.error("Cancel scan failed:", e);
      }
      // A scan started while the cancel was on its way keeps its screen.
      if (currentRun === null) page.showScreen("dashboard");
    },

    finish_tour() {
      page.close_tour();
      if (!page.state().scanResults) void begin_scan();
    },

    async open_fda_settings() {
      try {
        await commands.openFullDiskAccessSettings();
      } catch (e) {
        console.error("Could not open Full Disk Access settings:", e);
        page.notify("error", FdaBanner.failed);
      }
    },
  };
}
