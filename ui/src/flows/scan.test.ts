import { describe, expect, it, vi } from "vitest";
import * as commands from "../commands";
import { FdaBanner } from "../model/notices";
import type { VolumeInfo } from "../model/types";
import { startupVolume } from "../test/fakeCommands";
import { emptyScanResults, fullScanResults } from "../test/fixtures";
import { expectFlow, expectStep, flowTests, pageStandIn, type FlowCase } from "../test/pageStandIn";
import { START_TEXT, createScanFlow, initialScanState as idle, scan_step, type ScanEvent, type ScanFlow, type ScanState } from "./scan";

const data: VolumeInfo = { path: "/Volumes/Data", name: "Data", isStartup: false, isExternal: true, total: 2e12, free: 1.5e12, selected: true };
const stick: VolumeInfo = { path: "/Volumes/Stick", name: "Stick", isStartup: false, isExternal: false, total: 0, free: 0, selected: false };

describe("scan_step", () => {
  const scanning: ScanState = { ...idle, scanRunning: true, scanStep: 3, scanStatusText: "Scanning Trash Bins...", scanPath: "/a", scanBytes: 10 };
  const picker: ScanState = { ...idle, volumePicker: { volumes: [startupVolume, data, stick], selected: new Set(["/Volumes/Data"]) } };
  it.each<[string, ScanState, ScanEvent, Partial<ScanState>]>([
    ["a start clears the last run's figures", scanning, { type: "scan-started" }, { scanRunning: true, scanStep: 0, scanStatusText: START_TEXT, scanPath: "", scanBytes: 0 }],
    ["progress shows its path and figure", scanning, { type: "progress", progress: { path: "/b", bytesScanned: 20 } }, { scanPath: "/b", scanBytes: 20 }],
    ["an empty path and a zero figure leave the last ones", scanning, { type: "progress", progress: { path: "", bytesScanned: 0 } }, scanning],
    ["a progress event without a payload changes nothing", scanning, { type: "progress", progress: null }, scanning],
    ["a step's text moves the step on", { ...idle, scanRunning: true }, { type: "status", text: "Scanning Trash Bins..." }, { scanStatusText: "Scanning Trash Bins...", scanStep: 1 }],
    ["an end keeps what was shown", scanning, { type: "scan-ended" }, { ...scanning, scanRunning: false }],
    ["the picker opens with the disks chosen before", idle, { type: "picker-opened", volumes: [startupVolume, data, stick] }, {
      volumePicker: { volumes: [startupVolume, data, stick], selected: new Set(["/Volumes/Data"]) },
    }],
    ["a disk toggles", picker, { type: "volume-toggled", path: "/Volumes/Stick" }, { volumePicker: { ...picker.volumePicker!, selected: new Set(["/Volumes/Data", "/Volumes/Stick"]) } }],
    ["the startup disk stays chosen", picker, { type: "volume-toggled", path: "/" }, picker],
    ["a disk the picker lacks changes nothing", picker, { type: "volume-toggled", path: "/Volumes/Gone" }, picker],
    ["no toggle without the picker", idle, { type: "volume-toggled", path: "/Volumes/Data" }, idle],
    ["the picker closes", picker, { type: "picker-closed" }, { volumePicker: null }],
  ])("%s", (_name, state, event, want) => {
    expectStep(scan_step(state, event), state, want);
  });
});

describe("the scan flow over the commands", () => {
  const t = flowTests();

  function flowOn(seed: Parameters<typeof pageStandIn>[0] = {}) {
    const page = pageStandIn(seed);
    const flow = createScanFlow({ commands, page: { ...page.ops, state: page.view } });
    return { page, flow };
  }

  const cleared = ["setScanResults null", "setSelectedPaths 0", "showScreen scanning"];

  it.each<FlowCase<ScanFlow, ScanState> & { name: string }>([
    {
      name: "one disk: the scan starts at once and ends on the dashboard",
      steps: (f) => f.begin_scan(),
      sent: ["list_volumes", "start_scan"],
      log: [...cleared, "setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"],
      state: { scanRunning: false, volumePicker: null },
    },
    {
      name: "with a goal: its results open when the scan ends",
      script: (f) => f.answer("start_scan", fullScanResults()),
      steps: (f) => f.begin_scan("clutter"),
      sent: ["list_volumes", "start_scan"],
      log: [...cleared, "setScanResults", "setSelectedPaths 14", "open_goal clutter"],
      state: { scanRunning: false },
    },
    {
      name: "the disks cannot be listed: the scan starts anyway",
      script: (f) => f.reject("list_volumes", "no disks"),
      steps: (f) => f.begin_scan(),
      sent: ["list_volumes", "start_scan"],
      log: [...cleared, "setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"],
      state: { scanRunning: false },
    },
    {
      name: "more disks: the picker, and no scan yet",
      script: (f) => f.answer("list_volumes", [startupVolume, data, stick]),
      steps: (f) => f.begin_scan(),
      sent: ["list_volumes"],
      log: [],
      state: { scanRunning: false, volumePicker: { volumes: [startupVolume, data, stick], selected: new Set(["/Volumes/Data"]) } },
    },
    {
      name: "the picker's choice is sent, then the scan runs",
      script: (f) => f.answer("list_volumes", [startupVolume, data, stick]),
      steps: async (f) => {
        await f.begin_scan();
        f.toggle_volume("/Volumes/Data");
        await f.apply_volume_selection();
      },
      sent: ["list_volumes", "set_selected_volumes", "start_scan"],
      log: [...cleared, "setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"],
      state: { volumePicker: null },
    },
    {
      name: "a choice that cannot be saved: the notice, and the scan runs",
      script: (f) => f.answer("list_volumes", [startupVolume, data]).reject("set_selected_volumes", "read-only"),
      steps: async (f) => {
        await f.begin_scan();
        await f.apply_volume_selection();
      },
      sent: ["list_volumes", "set_selected_volumes", "start_scan"],
      log: ["notify error Could not apply the disk selection: read-only", ...cleared, "setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"],
      state: { volumePicker: null },
    },
    {
      name: "a failed scan: the notice, back to the dashboard",
      script: (f) => f.reject("start_scan", "disk gone"),
      steps: (f) => f.run_scan(),
      sent: ["start_scan"],
      log: [...cleared, "notify error Scan failed: disk gone", "showScreen dashboard"],
      state: { scanRunning: false },
    },
    {
      name: "a cancelled scan: no notice",
      script: (f) => f.reject("start_scan", "cancelled"),
      steps: (f) => f.run_scan(),
      sent: ["start_scan"],
      log: [...cleared, "showScreen dashboard"],
      state: { scanRunning: false },
    },
    {
      name: "the tour's end with no results starts the first scan",
      steps: async (f) => {
        f.finish_tour();
        await vi.waitFor(() => expect(t.fake.commands()).toContain("start_scan"));
      },
      sent: ["list_volumes", "start_scan"],
      log: ["close_tour", ...cleared, "setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"],
      state: {},
    },
    {
      name: "Full Disk Access settings that cannot be opened: the notice",
      script: (f) => f.reject("open_full_disk_access_settings", "no"),
      steps: (f) => f.open_fda_settings(),
      sent: ["open_full_disk_access_settings"],
      log: [`notify error ${FdaBanner.failed}`],
      state: {},
    },
  ])("$name", (c) => expectFlow(t.fake, flowOn(), c));

  it("clears the stored results before the first answer, and sends the settings as they stand", async () => {
    const { page, flow } = flowOn({ settings: { skipNodeModules: false, ignoreSystemWriteFailures: true, scanSnapshots: true, keepPaths: ["/k"] } });
    page.state.store.write("scanResults", "{}");
    const scan = t.fake.hold("start_scan");
    const run = flow.run_scan();
    expect(page.state.store.read("scanResults")).toBeNull();
    expect(page.state.store.read("activeTab")).toBe("scanning");
    await vi.waitFor(() => expect(scan.called).toBe(true));
    expect(t.fake.argsOf("start_scan")).toEqual([{ skipNodeModules: false, scanSnapshots: true, keepPaths: ["/k"] }]);
    scan.resolve(emptyScanResults());
    await run;
  });

  it("one scan at a time: a second Start goes back to the running one and its goal opens at the end", async () => {
    const { page, flow } = flowOn();
    const scan = t.fake.hold("start_scan");
    const run = flow.begin_scan();
    await vi.waitFor(() => expect(scan.called).toBe(true));
    await flow.begin_scan("applications");
    await flow.run_scan();
    expect(t.fake.argsOf("start_scan")).toHaveLength(1);
    t.fake.emit("scan-status", "Scanning Trash Bins...");
    t.fake.emit("scan-progress", { path: "/Users/test/.Trash", bytesScanned: 5, indexed: 0 } as never);
    expect(flow.store.getState()).toMatchObject({ scanStep: 1, scanPath: "/Users/test/.Trash", scanBytes: 5, scanRunning: true });
    scan.resolve(emptyScanResults());
    await run;
    expect(page.log.slice(-2)).toEqual(["setSelectedPaths 0", "open_goal applications"]);
    expect(t.fake.listenerCount("scan-progress") + t.fake.listenerCount("scan-status")).toBe(0);
  });

  it("Cancel ends the run at once: its later answer and events are dropped, also after a new scan began", async () => {
    const { page, flow } = flowOn();
    const first = t.fake.hold("start_scan");
    const run = flow.run_scan();
    await vi.waitFor(() => expect(first.called).toBe(true));
    await flow.stop_scan();
    expect(flow.store.getState().scanRunning).toBe(false);
    expect(page.log.at(-1)).toBe("showScreen dashboard");

    const second = t.fake.hold("start_scan");
    const again = flow.run_scan();
    await vi.waitFor(() => expect(second.called).toBe(true));
    page.log.length = 0;
    first.resolve(fullScanResults());
    await run;
    expect(page.log).toEqual([]);
    expect(flow.store.getState().scanRunning).toBe(true);
    second.resolve(emptyScanResults());
    await again;
    expect(page.log).toEqual(["setScanResults", "setSelectedPaths 0", "setResultsTab system", "showScreen dashboard"]);
  });

  it("a scan begun while the cancel was on its way keeps its screen", async () => {
    const { page, flow } = flowOn();
    t.fake.hold("start_scan");
    void flow.run_scan();
    const cancel = t.fake.hold("cancel_scan");
    const stopping = flow.stop_scan();
    void flow.run_scan();
    cancel.resolve(null);
    await stopping;
    expect(page.log.filter((l) => l.startsWith("showScreen"))).toEqual(["showScreen scanning", "showScreen scanning"]);
  });
});
