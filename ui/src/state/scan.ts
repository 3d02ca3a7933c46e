// State and operations of the dashboard, the scan flow and the first-run tour.
// See app.tsx for how a slice is built.
//
// One scan at a time, and only the current run's answer counts: each run has
// an id, and its events, its answer and its failure are applied only while
// that id is the current one. Cancel ends the current run at once on the
// page; the core's run may still answer later (with partial results, or
// "cancelled"), and that answer is dropped, also when the user has started a
// new scan in the meantime.
import { useCallback, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import {
  default_selection,
  initial_volume_selection,
  needs_volume_picker,
  next_scan_step,
  toggle_volume_path,
  volume_paths_to_send,
} from "../model/scan";
import { FdaBanner } from "../model/notices";
import type { ScanResults, VolumeInfo } from "../model/types";
import { without_kept } from "../model/selection";
import type { Latest } from "./app";
import type { Base } from "./base";

export interface VolumePickerState {
  volumes: VolumeInfo[];
  selected: ReadonlySet<string>;
}

export interface ScanSlice {
  scanStep: number;
  scanStatusText: string;
  scanPath: string;
  scanBytes: number;
  /** A scan run is in flight (its screen may have been left through the sidebar). */
  scanRunning: boolean;
  volumePicker: VolumePickerState | null;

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

/** The goal to open when the running scan completes (the empty results screen asks for one). */
interface PendingGoal {
  goal: string;
  groupKey: null;
}

const START_TEXT = "Initializing scanner...";

export function useScanSlice(app: Base, latest: Latest): ScanSlice {
  const [scanStep, setScanStep] = useState(0);
  const [scanStatusText, setScanStatusText] = useState("");
  const [scanPath, setScanPath] = useState("");
  const [scanBytes, setScanBytes] = useState(0);
  const [scanRunning, setScanRunning] = useState(false);
  const [volumePicker, setVolumePicker] = useState<VolumePickerState | null>(null);

  // Plain references, read when a call ends: a Cancel pressed while the call
  // is in flight is seen by its completion.
  const nextRun = useRef(0);
  const currentRun = useRef<number | null>(null);
  const pendingGoal = useRef<PendingGoal | null>(null);
  const listing = useRef(false);

  const run_scan = useCallback(async () => {
    if (currentRun.current !== null) return;
    const run = ++nextRun.current;
    currentRun.current = run;
    const isCurrent = () => currentRun.current === run;

    const { store, settings } = latest();
    setScanRunning(true);
    setScanStep(0);
    setScanStatusText(START_TEXT);
    setScanPath("");
    setScanBytes(0);
    app.setScanResults(null);
    app.setSelectedPaths(new Set());
    app.showScreen("scanning");
    // At once, before the first await: a reload now must not restore the old results.
    store.write("scanResults", null);
    store.write("selectedPaths", null);
    store.write("activeTab", "scanning");

    const stops: (() => void)[] = [];
    try {
      stops.push(
        await commands.onEvent("scan-progress", (p) => {
          if (!isCurrent()) return;
          if (typeof p?.path === "string" && p.path !== "") setScanPath(p.path);
          if (typeof p?.bytesScanned === "number" && p.bytesScanned !== 0) setScanBytes(p.bytesScanned);
        }),
      );
      stops.push(
        await commands.onEvent("scan-status", (text) => {
          if (!isCurrent()) return;
          setScanStatusText(String(text));
          setScanStep((step) => next_scan_step(step, text));
        }),
      );
      const { keepPaths } = settings;
      const results: ScanResults = await commands.startScan({
        skipNodeModules: settings.skipNodeModules,
        scanSnapshots: settings.scanSnapshots === true,
        keepPaths,
      });
      if (!isCurrent()) return;
      currentRun.current = null;
      setScanRunning(false);
      app.setScanResults(results);
      // What the keep list covers, or holds, the clean would refuse: not ticked.
      app.setSelectedPaths(without_kept(default_selection(results), keepPaths));
      const pending = pendingGoal.current;
      pendingGoal.current = null;
      if (pending) {
        latest().open_goal(pending.goal, pending.groupKey ?? undefined, results);
      } else {
        app.setResultsTab("system");
        app.showScreen("dashboard");
      }
    } catch (e) {
      if (!isCurrent()) return;
      currentRun.current = null;
      setScanRunning(false);
      if (String(e) !== "cancelled") {
        console.error("Scan failed:", e);
        app.notify("error", `Scan failed: ${String(e)}`);
      }
      app.showScreen("dashboard");
    } finally {
      for (const stop of stops) stop();
    }
  }, [app, latest]);

  const begin_scan = useCallback(
    async (goal?: string) => {
      if (currentRun.current !== null) {
        // A scan is already running: go back to it rather than start a second one.
        if (goal) pendingGoal.current = { goal, groupKey: null };
        app.showScreen("scanning");
        return;
      }
      if (listing.current) return;
      if (goal) pendingGoal.current = { goal, groupKey: null };
      listing.current = true;
      let volumes: VolumeInfo[] | null = null;
      try {
        volumes = await commands.listVolumes();
      } catch (e) {
        console.error("Could not list disks:", e);
      } finally {
        listing.current = false;
      }
      if (volumes && needs_volume_picker(volumes)) {
        setVolumePicker({ volumes, selected: initial_volume_selection(volumes) });
        return;
      }
      await run_scan();
    },
    [app, run_scan],
  );

  const toggle_volume = useCallback((path: string) => {
    setVolumePicker((p) => {
      if (!p) return p;
      const v = p.volumes.find((x) => x.path === path);
      if (!v || v.isStartup) return p;
      return { ...p, selected: toggle_volume_path(p.selected, path) };
    });
  }, []);

  const apply_volume_selection = useCallback(async () => {
    const picker = latest().volumePicker;
    if (!picker) return;
    setVolumePicker(null);
    try {
      await commands.setSelectedVolumes(volume_paths_to_send(picker.volumes, picker.selected));
    } catch (e) {
      console.error("Could not save disk selection:", e);
      app.notify("error", `Could not apply the disk selection: ${String(e)}`);
    }
    await run_scan();
  }, [app, latest, run_scan]);

  const stop_scan = useCallback(async () => {
    // The run ends here for the page; whatever the core answers for it later is dropped.
    currentRun.current = null;
    pendingGoal.current = null;
    setScanRunning(false);
    try {
      await commands.cancelScan();
    } catch (e) {
      console.error("Cancel scan failed:", e);
    }
    // A scan started while the cancel was on its way keeps its screen.
    if (currentRun.current === null) app.showScreen("dashboard");
  }, [app]);

  const finish_tour = useCallback(() => {
    app.close_tour();
    if (!latest().scanResults) void begin_scan();
  }, [app, latest, begin_scan]);

  const open_fda_settings = useCallback(async () => {
    try {
      await commands.openFullDiskAccessSettings();
    } catch (e) {
      console.error("Could not open Full Disk Access settings:", e);
      app.notify("error", FdaBanner.failed);
    }
  }, [app]);

  return {
    scanStep,
    scanStatusText,
    scanPath,
    scanBytes,
    scanRunning,
    volumePicker,
    begin_scan,
    toggle_volume,
    apply_volume_selection,
    close_volume_picker: () => setVolumePicker(null),
    run_scan,
    stop_scan,
    finish_tour,
    open_fda_settings,
  };
}
