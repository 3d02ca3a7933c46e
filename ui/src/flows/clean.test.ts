import { describe, expect, it, vi } from "vitest";
import * as commands from "../commands";
import type { GoalKey } from "../model/categories";
import type { CleanRecord } from "../model/history";
import type { CleanProgressPayload, CleanResult } from "../model/types";
import { FIXTURE_HOME as H, fullScanResults } from "../test/fixtures";
import { expectFlow, expectStep, flowTests, pageStandIn, type FlowCase } from "../test/pageStandIn";
import { CleanTexts, clean_step, createCleanFlow, initialCleanState as idle, type CleanEvent, type CleanFlow, type CleanState } from "./clean";

const SAFARI = `${H}/Library/Caches/com.apple.Safari`;
const VSCODE = `${H}/Library/Application Support/Code/Cache`;
const MOVIE = `${H}/Movies/holiday.mov`;
const REPORT = [`${H}/Documents/report.pdf`, `${H}/Desktop/report.pdf`, `${H}/Downloads/report (1).pdf`];
const SNAP = "2026-11-30-101500";

const record: CleanRecord = { freedBytes: 5, trashedBytes: 7, paths: ["/a"], trashPaths: [], errors: [{ path: "/b", error: "In use" }], untouchedPaths: [] };

describe("clean_step", () => {
  const running: CleanState = { ...idle, cleanRunning: true };
  const dialog: CleanState = { ...running, runningApps: { apps: ["Slack"], checking: false } };
  const done: CleanState = { ...idle, cleanFreedBytes: 9, cleanTrashedBytes: 4, cleanErrors: [{ path: "/x", error: "e" }] };
  const picks = { entries: [{ name: "a", path: "/a", size: 1, type: "file" as const }], picks: new Set(["/a"]) };
  it.each<[string, CleanState, CleanEvent, Partial<CleanState>]>([
    ["a review from the results holds no picks", idle, { type: "review-opened", source: "results", picks }, { reviewOpen: true, reviewSource: "results", reviewPicks: null }],
    ["a review from Explore Disk holds its picks", idle, { type: "review-opened", source: "explorer", picks }, { reviewOpen: true, reviewSource: "explorer", reviewPicks: picks }],
    ["no review opens while a clean runs", running, { type: "review-opened", source: "results" }, running],
    ["Clean closes the review and the clean is under way", { ...idle, reviewOpen: true }, { type: "confirmed" }, { reviewOpen: false, cleanRunning: true }],
    ["Check again with no dialog changes nothing", running, { type: "apps-checked-again" }, running],
    ["Check again marks the dialog checking", dialog, { type: "apps-checked-again" }, { runningApps: { apps: ["Slack"], checking: true } }],
    ["nothing running any more: the dialog goes, the clean goes on", dialog, { type: "apps-closed" }, { runningApps: null, cleanRunning: true }],
    ["the dialog closed by the user ends the road", dialog, { type: "apps-dialog-closed" }, { runningApps: null, cleanRunning: false }],
    [
      "a start with paths: the last figures cleared but the freed bytes",
      done,
      { type: "clean-started", freeBefore: 100, paths: 3 },
      { cleanRunning: true, cleanStatusText: CleanTexts.removing, cleanTotal: 3, cleanCurrent: 0, cleanErrors: [], cleanTrashedBytes: 0, cleanFreedBytes: 9, freeBefore: 100 },
    ],
    ["a start without paths is only preparing", idle, { type: "clean-started", freeBefore: 0, paths: 0 }, { cleanStatusText: CleanTexts.preparing, cleanTotal: 0 }],
    ["progress without a path shows none", { ...running, cleanPath: "/old" }, { type: "progress", progress: { current: 2, total: 5, bytesReclaimed: 0 } as CleanProgressPayload }, { cleanCurrent: 2, cleanTotal: 5, cleanPath: "" }],
    ["the snapshots' turn has no path", { ...running, cleanPath: "/old" }, { type: "snapshots-asked" }, { cleanStatusText: CleanTexts.snapshots, cleanPath: "" }],
    ["finishing counts every path handled", running, { type: "finishing", paths: 4 }, { cleanCurrent: 4, cleanTotal: 4, cleanStatusText: CleanTexts.finishing }],
    ["a finished clean's figures", running, { type: "cleaned", record }, { cleanFreedBytes: 5, cleanTrashedBytes: 7, cleanErrors: [...record.errors], cleanRunning: true }],
    ["emptying the Trash adds what it freed and ends the Trash box", done, { type: "trash-emptied", freed: 40 }, { cleanFreedBytes: 49, cleanTrashedBytes: 0 }],
    ["an answer that is no number adds nothing", done, { type: "trash-emptied", freed: null }, { cleanFreedBytes: 9, cleanTrashedBytes: 0 }],
  ])("%s", (_name, state, event, want) => {
    expectStep(clean_step(state, event), state, want);
  });
});

const ok = (r: Partial<CleanResult> = {}): CleanResult => ({ success: true, reclaimedBytes: 0, trashedBytes: 0, untouchedPaths: [], errors: [], ...r });

describe("the clean flow over the commands", () => {
  const t = flowTests();

  /** The flow on a page with the full results, these paths ticked and this goal open; the clock moves 100 ms a reading. */
  function flowOn(selected: string[], goal: GoalKey = "cleanup") {
    const page = pageStandIn({ scanResults: fullScanResults(), selectedPaths: new Set(selected), activeGoal: goal });
    let clock = 0;
    const flow = createCleanFlow({
      commands,
      page: { ...page.ops, state: page.view },
      wait: async (ms) => void page.log.push(`wait ${ms}`),
      now: () => (clock += 100),
    });
    return { page, flow };
  }

  type Case = FlowCase<CleanFlow, CleanState> & { name: string; selected: string[]; goal?: GoalKey };
  const confirm = async (f: CleanFlow) => {
    f.open_review();
    await f.confirm_clean();
  };
  const success = ["wait 500", "setCleanHistory", "setScanResults", "setSelectedPaths 1", "refresh_disk_status", "showScreen success"];

  it.each<Case>([
    {
      name: "a clean from the results: cleaning, the least time, history, trim, disk, summary",
      selected: [SAFARI, MOVIE],
      script: (f) => f.answer("clean_files", ok({ reclaimedBytes: 120 })),
      steps: confirm,
      sent: ["clean_files"],
      log: ["showScreen cleaning", ...success],
      state: { cleanRunning: false, cleanFreedBytes: 120, cleanTotal: 1, freeBefore: 120_000_000_000, reviewOpen: false },
    },
    {
      name: "an app still running: its dialog, and no clean yet",
      selected: [VSCODE],
      script: (f) => f.answer("check_running_apps", ["VS Code"]),
      steps: confirm,
      sent: ["check_running_apps"],
      log: [],
      state: { cleanRunning: true, runningApps: { apps: ["VS Code"], checking: false } },
    },
    {
      name: "Check again finds it closed: the clean goes on",
      selected: [VSCODE],
      script: (f) => f.answerOnce("check_running_apps", ["VS Code"]),
      steps: async (f) => {
        await confirm(f);
        await f.recheck_running_apps();
      },
      sent: ["check_running_apps", "check_running_apps", "clean_files"],
      log: ["showScreen cleaning", "wait 500", "setCleanHistory", "setScanResults", "setSelectedPaths 0", "refresh_disk_status", "showScreen success"],
      state: { cleanRunning: false, runningApps: null },
    },
    {
      name: "the dialog closed: no clean",
      selected: [VSCODE],
      script: (f) => f.answer("check_running_apps", ["VS Code"]),
      steps: async (f) => {
        await confirm(f);
        f.close_running_apps();
        await f.recheck_running_apps();
      },
      sent: ["check_running_apps"],
      log: [],
      state: { cleanRunning: false, runningApps: null },
    },
    {
      name: "a check that fails counts as nothing running",
      selected: [VSCODE],
      script: (f) => f.reject("check_running_apps", "no tool"),
      steps: confirm,
      sent: ["check_running_apps", "clean_files"],
      log: ["showScreen cleaning", "wait 500", "setCleanHistory", "setScanResults", "setSelectedPaths 0", "refresh_disk_status", "showScreen success"],
      state: { cleanRunning: false },
    },
    {
      name: "a rejected clean: the notice, back to the results, no wait and no history",
      selected: [SAFARI],
      script: (f) => f.reject("clean_files", "Could not find HOME directory"),
      steps: confirm,
      sent: ["clean_files"],
      log: ["showScreen cleaning", "notify error Failed to clean files: Could not find HOME directory", "showScreen results"],
      state: { cleanRunning: false },
    },
    {
      name: "a clean that did not succeed: the least time, then the notice",
      selected: [SAFARI],
      script: (f) => f.answer("clean_files", ok({ success: false })),
      steps: confirm,
      sent: ["clean_files"],
      log: ["showScreen cleaning", "wait 500", `notify error ${CleanTexts.failed}`, "showScreen results"],
      state: { cleanRunning: false },
    },
    {
      name: "snapshots only: no clean_files, the snapshots' errors in the summary",
      selected: [`snapshot://${SNAP}`],
      goal: "clutter",
      script: (f) => f.answer("delete_snapshots", ok({ success: false, errors: [{ path: `snapshot://${SNAP}`, error: "cancelled" }] })),
      steps: confirm,
      sent: ["delete_snapshots"],
      log: ["showScreen cleaning", "wait 500", "setCleanHistory", "setScanResults", "setSelectedPaths 1", "refresh_disk_status", "showScreen success"],
      state: { cleanErrors: [{ path: `snapshot://${SNAP}`, error: "cancelled" }], cleanStatusText: CleanTexts.finishing },
    },
    {
      name: "every copy of a set ticked: no review, the notice names the set",
      selected: REPORT,
      steps: async (f) => f.open_review(),
      sent: [],
      log: ["notify error Keep at least one copy of report.pdf. Untick one copy, then clean again."],
      state: { reviewOpen: false },
    },
    {
      name: "from Explore Disk: the picks go to the Trash, no apps are asked about",
      selected: [VSCODE],
      steps: async (f) => {
        f.open_review("explorer", { entries: [{ name: "a.iso", path: `${H}/a.iso`, size: 2, type: "file" }], picks: new Set([`${H}/a.iso`]) });
        await f.confirm_clean();
      },
      sent: ["clean_files"],
      log: ["showScreen cleaning", ...success],
      state: { reviewSource: "explorer", cleanRunning: false },
    },
    {
      name: "Empty Trash now sends the keep list and adds what it freed",
      selected: [],
      script: (f) => f.answer("empty_trash", 40),
      steps: (f) => f.empty_trash_now(),
      sent: ["empty_trash"],
      log: ["refresh_disk_status"],
      state: { cleanFreedBytes: 40, cleanTrashedBytes: 0, emptyingTrash: false },
    },
    {
      name: "a refused emptying: the core's text, the button enabled again",
      selected: [],
      script: (f) => f.reject("empty_trash", "blocked"),
      steps: (f) => f.empty_trash_now(),
      sent: ["empty_trash"],
      log: ["notify error blocked"],
      state: { cleanFreedBytes: 0, emptyingTrash: false },
    },
  ])("$name", (c) => expectFlow(t.fake, flowOn(c.selected, c.goal), c));

  it("sends what the review confirmed less what was unticked since, under the settings as they stand", async () => {
    const { page, flow } = flowOn([SAFARI, VSCODE, MOVIE]);
    const check = t.fake.hold("check_running_apps");
    flow.open_review();
    const done = flow.confirm_clean();
    page.state.selectedPaths = new Set([VSCODE, MOVIE, `${H}/Library/Caches/com.spotify.client`]);
    page.state.settings = { ...page.state.settings, keepPaths: ["/kept"] };
    check.resolve([]);
    await done;
    expect(t.fake.argsOf("clean_files")).toEqual([{ paths: [VSCODE], trashPaths: [], ignoreSystemWriteFailures: true, keepPaths: ["/kept"] }]);
  });

  it("the dialog closed while Check again runs: no clean, whatever the check answers", async () => {
    const { flow } = flowOn([VSCODE]);
    t.fake.answerOnce("check_running_apps", ["VS Code"]);
    flow.open_review();
    await flow.confirm_clean();
    const again = t.fake.hold("check_running_apps");
    const check = flow.recheck_running_apps();
    expect(flow.store.getState().runningApps).toEqual({ apps: ["VS Code"], checking: true });
    flow.close_running_apps();
    again.resolve([]);
    await check;
    expect(t.fake.commands()).toEqual(["check_running_apps", "check_running_apps"]);
    expect(flow.store.getState()).toMatchObject({ runningApps: null, cleanRunning: false });
  });

  it("one clean at a time: while one runs no review opens and a second Clean sends nothing", async () => {
    const { flow } = flowOn([MOVIE], "clutter");
    const clean = t.fake.hold("clean_files");
    flow.open_review();
    const first = flow.confirm_clean();
    await vi.waitFor(() => expect(clean.called).toBe(true));
    flow.open_review();
    await flow.confirm_clean();
    expect(flow.store.getState()).toMatchObject({ reviewOpen: false, cleanRunning: true });
    clean.resolve(ok());
    await first;
    expect(t.fake.argsOf("clean_files")).toHaveLength(1);
    expect(flow.store.getState().cleanRunning).toBe(false);
  });

  it("progress of the current clean shows; after the page has ended nothing more happens", async () => {
    const { page, flow } = flowOn([SAFARI]);
    const clean = t.fake.hold("clean_files");
    flow.open_review();
    const run = flow.confirm_clean();
    await vi.waitFor(() => expect(clean.called).toBe(true));
    t.fake.emit("clean-progress", { current: 1, total: 1, path: SAFARI, bytesReclaimed: 0 });
    expect(flow.store.getState()).toMatchObject({ cleanCurrent: 1, cleanPath: SAFARI });
    flow.dispose();
    t.fake.emit("clean-progress", { current: 2, total: 2, path: "/later", bytesReclaimed: 0 });
    clean.resolve(ok({ reclaimedBytes: 9 }));
    await run;
    expect(flow.store.getState()).toMatchObject({ cleanCurrent: 1, cleanFreedBytes: 0 });
    expect(page.log).toEqual(["showScreen cleaning"]);
    expect(t.fake.listenerCount("clean-progress")).toBe(0);
  });

  it("tells its listeners of each change until they stop listening", () => {
    const { flow } = flowOn([]);
    const heard = vi.fn();
    const stop = flow.store.subscribe(heard);
    flow.open_review();
    flow.close_review();
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
    flow.open_review();
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
