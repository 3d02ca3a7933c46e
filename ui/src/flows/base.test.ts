import { describe, expect, it } from "vitest";
import * as commands from "../commands";
import { platform_info } from "../model/platform";
import macosPlatform from "../test/platform-macos.json";
import { restorePageState } from "../state/restore";
import { createPageStore, memoryStore } from "../state/storage";
import { defaultDiskStatus, defaultPrescanStatus } from "../test/fakeCommands";
import { fullScanResults } from "../test/fixtures";
import { expectFlow, expectStep, flowTests, type FlowCase } from "../test/pageStandIn";
import { base_step, createBaseFlow, initialDiskStatus, initial_base_state, type BaseEvent, type BaseFlow, type BaseState } from "./base";

function fresh() {
  const session = memoryStore();
  const local = memoryStore();
  const storage = createPageStore(session, local);
  return { storage, local, restored: restorePageState(storage) };
}

describe("base_step", () => {
  const start = (): BaseState => initial_base_state(fresh().restored, platform_info(macosPlatform));
  const withResults = (): BaseState => ({ ...start(), scanResults: fullScanResults(), resultsTab: "trash" });

  it.each<[string, () => BaseState, BaseEvent, Partial<BaseState> | "same"]>([
    ["a goal opens on its first category and clears the filters", withResults, { type: "goal-opened", goal: "clutter" }, {
      activeTab: "results",
      activeGoal: "clutter",
      activeFilters: new Set(),
    }],
    ["a goal opened at a category shows it with its filter on", withResults, { type: "goal-opened", goal: "clutter", category: "downloads" }, {
      activeGoal: "clutter",
      resultsTab: "downloads",
      activeFilters: new Set(["downloads"]),
    }],
    ["a goal the table lacks changes nothing", withResults, { type: "goal-opened", goal: "nonsense" }, "same"],
    ["an error notice is also the last error", start, { type: "notified", notice: { type: "error", text: "broke" } }, { notice: { type: "error", text: "broke" }, lastError: "broke" }],
    ["an info notice keeps the last error", () => ({ ...start(), lastError: "old" }), { type: "notified", notice: { type: "info", text: "hi" } }, { lastError: "old" }],
    ["no notice to dismiss changes nothing", start, { type: "notice-dismissed" }, "same"],
    ["a value already there changes nothing", start, { type: "set", key: "activeTab", value: "dashboard" }, "same"],
    ["index progress marks it active with its path and count", start, { type: "prescan-progress", progress: { path: "/p", indexed: 7 } }, {
      prescan: { ...defaultPrescanStatus, active: true, currentPath: "/p", indexedDirs: 7 },
    }],
  ])("%s", (_name, make, event, want) => {
    const state = make();
    expectStep(base_step(state, event), state, want === "same" ? state : want);
  });
});

describe("the shared state over the commands and storage", () => {
  const t = flowTests();
  function flowOn() {
    const f = fresh();
    const flow = createBaseFlow({ commands, ...f });
    return { ...f, flow, page: { log: [] as string[] } };
  }

  it.each<FlowCase<BaseFlow, BaseState> & { name: string }>([
    {
      name: "the disk status read replaces the zeros",
      script: (f) => f.answer("get_disk_status", { ...defaultDiskStatus, free: 5 }),
      steps: (f) => f.refresh_disk_status(),
      sent: ["get_disk_status"],
      log: [],
      state: { disk: { ...defaultDiskStatus, free: 5 } },
    },
    {
      name: "a disk status that cannot be read keeps the last one",
      script: (f) => f.reject("get_disk_status", "statfs failed"),
      steps: (f) => f.refresh_disk_status(),
      sent: ["get_disk_status"],
      log: [],
      state: { disk: initialDiskStatus },
    },
    {
      name: "Full Disk Access is granted only by a true answer",
      script: (f) => f.answer("has_full_disk_access", "yes" as unknown as boolean),
      steps: (f) => f.check_full_disk_access(),
      sent: ["has_full_disk_access"],
      log: [],
      state: { fullDiskAccess: false },
    },
    {
      name: "launch at login is read from the shell",
      script: (f) => f.answer("plugin:autostart|is_enabled", true),
      steps: (f) => f.read_launch_at_login(),
      sent: ["plugin:autostart|is_enabled"],
      log: [],
      state: { launchAtLogin: true },
    },
    {
      name: "the index status replaces the chip's",
      script: (f) => f.answer("get_prescan_status", { ...defaultPrescanStatus, active: true, indexedDirs: 3 }),
      steps: (f) => f.refresh_prescan_status(),
      sent: ["get_prescan_status"],
      log: [],
      state: { prescan: { ...defaultPrescanStatus, active: true, indexedDirs: 3 } },
    },
  ])("$name", (c) => expectFlow(t.fake, flowOn(), c));

  it("answers and start-up figures that arrive after the page has ended are dropped", async () => {
    const { flow } = flowOn();
    const disk = t.fake.hold("get_disk_status");
    const read = flow.refresh_disk_status();
    flow.dispose();
    disk.resolve({ ...defaultDiskStatus, free: 5 });
    await read;
    flow.startup.setAppVersion("1.0");
    flow.startup.setMonitorEnabled(true);
    flow.startup.setPrescanActive(true);
    expect(flow.store.getState()).toMatchObject({ disk: initialDiskStatus, appVersion: "", monitorEnabled: false, prescan: { active: false } });
  });

  it("the flags, the theme and the history go to storage with the state", () => {
    const { flow, local } = flowOn();
    flow.close_tour();
    flow.dismiss_fda_notice();
    flow.answer_monitor_intro();
    flow.set_theme("dark");
    flow.setCleanHistory([{ freedBytes: 1 }]);
    expect(flow.store.getState()).toMatchObject({ tourOpen: false, fdaNoticeDismissed: true, monitorIntroSeen: true, theme: "dark", cleanHistory: [{ freedBytes: 1 }] });
    expect(["tolvaTourSeen", "tolvaFdaNoticeDismissed", "tolvaMonitorIntroSeen", "tolvaTheme", "tolvaCleanHistory"].map((k) => local.getItem(k))).toEqual([
      "1",
      "1",
      "1",
      "dark",
      '[{"freedBytes":1}]',
    ]);
  });
});
