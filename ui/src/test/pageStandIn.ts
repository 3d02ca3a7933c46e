// A stand-in for the rest of the page, for the tests of a flow (flows/):
// the page state the flow reads, changed by the operations it calls, and a
// log of those calls in order, so a test reads what the flow did as lines:
//
//   const page = pageStandIn({ scanResults: fullScanResults() });
//   ... run the flow with page.ops ...
//   page.log;  // ["showScreen cleaning", "setCleanHistory", "refresh_disk_status", "showScreen success"]
//
// `flowTests()` gives each test a fresh fake bridge (for the real commands
// module) with the console's error log silenced.
import { afterEach, beforeEach, expect, vi } from "vitest";
import type { Store } from "../flows/store";
import type { CategoryKey, GoalKey } from "../model/categories";
import type { UiTab } from "../model/navigation";
import type { DiskStatus, PartialScanResults } from "../model/types";
import { defaultDiskStatus, installFakeCommands, type FakeCommands } from "./fakeCommands";
import { defaultSettings, type AppSettings } from "../state/settings";
import { createPageStore, memoryStore, type PageStore } from "../state/storage";
import type { NoticeType } from "../state/base";

export interface StandInState {
  store: PageStore;
  activeTab: UiTab;
  activeGoal: GoalKey;
  resultsTab: CategoryKey;
  scanResults: PartialScanResults | null;
  selectedPaths: ReadonlySet<string>;
  settings: AppSettings;
  disk: DiskStatus;
  cleanHistory: readonly unknown[];
}

export function pageStandIn(seed: Partial<StandInState> = {}) {
  const state: StandInState = {
    store: createPageStore(memoryStore(), memoryStore()),
    activeTab: "dashboard",
    activeGoal: "cleanup",
    resultsTab: "system",
    scanResults: null,
    selectedPaths: new Set(),
    settings: { ...defaultSettings, keepPaths: [] },
    disk: { ...defaultDiskStatus },
    cleanHistory: [],
    ...seed,
  };
  const log: string[] = [];
  const ops = {
    notify: (type: NoticeType, text: string) => void log.push(`notify ${type} ${text}`),
    showScreen: (tab: UiTab) => {
      log.push(`showScreen ${tab}`);
      state.activeTab = tab;
    },
    setScanResults: (results: PartialScanResults | null) => {
      log.push(results ? "setScanResults" : "setScanResults null");
      state.scanResults = results;
    },
    setSelectedPaths: (paths: ReadonlySet<string>) => {
      log.push(`setSelectedPaths ${paths.size}`);
      state.selectedPaths = paths;
    },
    setResultsTab: (key: CategoryKey) => {
      log.push(`setResultsTab ${key}`);
      state.resultsTab = key;
    },
    setCleanHistory: (history: readonly unknown[]) => {
      log.push("setCleanHistory");
      state.cleanHistory = history;
    },
    refresh_disk_status: async () => {
      log.push("refresh_disk_status");
    },
    open_goal: (goal: string) => {
      log.push(`open_goal ${goal}`);
      state.activeTab = "results";
    },
    close_tour: () => void log.push("close_tour"),
  };
  return { state, log, ops, view: () => state };
}

/** Registers the hooks of a flow's tests; `t.fake` is the current test's fake bridge. */
export function flowTests(): { fake: FakeCommands } {
  const t = {} as { fake: FakeCommands };
  beforeEach(() => {
    t.fake = installFakeCommands();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    t.fake.uninstall();
    vi.restoreAllMocks();
  });
  return t;
}

/** A transition's row: the next state holds `want`; a row whose `want` is the state itself says nothing changed, the very record kept. */
export function expectStep<S>(next: S, state: S, want: Partial<S>): void {
  expect(next).toMatchObject(want);
  if (want === state) expect(next).toBe(state);
}

/** A row of a flow's table: what is scripted, the operations run, and the commands sent, the page's calls and the state after them. */
export interface FlowCase<F, S> {
  script?: (fake: FakeCommands) => void;
  steps: (flow: F) => Promise<void>;
  sent: string[];
  log: string[];
  state: Partial<S>;
}

export async function expectFlow<F extends { store: Store<S> }, S>(
  fake: FakeCommands,
  { flow, page }: { flow: F; page: { log: string[] } },
  c: FlowCase<F, S>,
): Promise<void> {
  c.script?.(fake);
  await c.steps(flow);
  expect(fake.commands()).toEqual(c.sent);
  expect(page.log).toEqual(c.log);
  expect(flow.store.getState()).toMatchObject(c.state);
}
