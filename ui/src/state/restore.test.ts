import { describe, expect, it } from "vitest";
import { restorePageState, type Restored } from "./restore";
import { createPageStore, memoryStore } from "./storage";

function restore(session: Record<string, string>, local: Record<string, string> = {}): Restored {
  const s = memoryStore();
  const l = memoryStore();
  for (const [k, v] of Object.entries(session)) s.setItem(k, v);
  for (const [k, v] of Object.entries(local)) l.setItem(k, v);
  return restorePageState(createPageStore(s, l));
}

const results = { trash: { size: 10, items: [] } };

describe("restoring at page load", () => {
  it("starts a first start on the dashboard with defaults and the tour open", () => {
    expect(restore({})).toEqual({
      activeTab: "dashboard",
      resultsTab: "system",
      activeGoal: "cleanup",
      scanResults: null,
      scanResultsText: null,
      selectedPaths: new Set(),
      settings: { skipNodeModules: true, ignoreSystemWriteFailures: true, scanSnapshots: false, keepPaths: [] },
      theme: "system",
      tourOpen: true,
      monitorIntroSeen: false,
      fdaNoticeDismissed: false,
      cleanHistory: [],
    });
  });

  it.each<[string, Record<string, string>, Record<string, string>, Partial<Restored>]>([
    [
      "a reload on the results screen reopens it with results and selection",
      { activeTab: "results", resultsTab: "leftovers", scanResults: JSON.stringify(results), selectedPaths: '["/a","/b"]' },
      {},
      { activeTab: "results", resultsTab: "leftovers", activeGoal: "applications", scanResults: results, scanResultsText: JSON.stringify(results), selectedPaths: new Set(["/a", "/b"]) },
    ],
    ["a reload during a scan opens the dashboard", { activeTab: "scanning" }, {}, { activeTab: "dashboard" }],
    ["a reload during a clean opens the dashboard", { activeTab: "cleaning" }, {}, { activeTab: "dashboard" }],
    ["a reload in Explore Disk opens the dashboard", { activeTab: "explorer" }, {}, { activeTab: "dashboard" }],
    ["a reload on settings reopens them", { activeTab: "settings" }, {}, { activeTab: "settings" }],
    ["an unknown category restores system and cleanup", { resultsTab: "bogus" }, {}, { resultsTab: "system", activeGoal: "cleanup" }],
    ["results that are not JSON are none", { scanResults: '{"trash":' }, {}, { scanResults: null, scanResultsText: null }],
    ["results that are not a record are none", { scanResults: "[1,2]" }, {}, { scanResults: null, scanResultsText: null }],
    ["a selection that is not JSON is empty", { selectedPaths: "/a" }, {}, { selectedPaths: new Set() }],
    ["a selection keeps only its texts", { selectedPaths: '["/a",2,null]' }, {}, { selectedPaths: new Set(["/a"]) }],
    ["a selection that is not a list is empty", { selectedPaths: '{"0":"/a"}' }, {}, { selectedPaths: new Set() }],
    ["an empty theme reads system", {}, { tolvaTheme: "" }, { theme: "system" }],
    ["a stored theme stays", {}, { tolvaTheme: "light" }, { theme: "light" }],
    ["stored settings keep the tour shut", {}, { tolvaSettings: "{}" }, { tourOpen: false }],
    ["even unreadable stored settings keep the tour shut", {}, { tolvaSettings: "{oops" }, { tourOpen: false }],
    ["a closed tour stays shut", {}, { tolvaTourSeen: "1" }, { tourOpen: false }],
    ["a tour flag other than 1 does not count", {}, { tolvaTourSeen: "true" }, { tourOpen: true }],
    [
      "the two answered flags count only when exactly 1",
      {},
      { tolvaMonitorIntroSeen: "1", tolvaFdaNoticeDismissed: "yes" },
      { monitorIntroSeen: true, fdaNoticeDismissed: false },
    ],
    ["a cleaning history that is not a list reads empty", {}, { tolvaCleanHistory: '{"a":1}' }, { cleanHistory: [] }],
    ["a cleaning history list is read as it is", {}, { tolvaCleanHistory: '[{"a":1}]' }, { cleanHistory: [{ a: 1 }] }],
    [
      "settings of only a keep list take the other defaults",
      {},
      { tolvaSettings: '{"keepPaths":["/k"]}' },
      { settings: { skipNodeModules: true, ignoreSystemWriteFailures: true, scanSnapshots: false, keepPaths: ["/k"] } },
    ],
  ])("%s", (_, session, local, expected) => {
    expect(restore(session, local)).toMatchObject(expected);
  });
});
