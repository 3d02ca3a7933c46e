import { describe, expect, it } from "vitest";
import { emptyScanResults } from "../test/fixtures";
import { GoalTable } from "./categories";
import { goal_results_tab, header_title, restored_results_tab, restored_tab } from "./navigation";

describe("restoring the screen", () => {
  it.each([
    ["results", "results"],
    ["dashboard", "dashboard"],
    ["settings", "settings"],
    ["scanning", "dashboard"],
    ["cleaning", "dashboard"],
    ["success", "dashboard"],
    ["explorer", "dashboard"],
    ["Results", "dashboard"],
    ["", "dashboard"],
    [null, "dashboard"],
  ])("%j reopens %s", (stored, tab) => {
    expect(restored_tab(stored)).toBe(tab);
  });

  it.each([
    ["leftovers", "leftovers", "applications"],
    ["duplicates", "duplicates", "clutter"],
    ["trash", "trash", "cleanup"],
    ["noSuchCategory", "system", "cleanup"],
    ["systemJunk", "system", "cleanup"],
    [null, "system", "cleanup"],
  ])("category %j restores %s in goal %s", (stored, resultsTab, activeGoal) => {
    expect(restored_results_tab(stored)).toEqual({ resultsTab, activeGoal });
  });
});

describe("the category open_goal selects", () => {
  const [cleanup, , clutter] = GoalTable;
  const withSnapshots = { ...emptyScanResults(), snapshots: { size: 0, items: [], supported: true, requiresAdmin: false } };

  it.each([
    ["the category asked for", cleanup, "leftovers", "trash", null, "trash"],
    ["the current one when the goal holds it", cleanup, "apps", undefined, null, "apps"],
    ["the goal's first visible category otherwise", clutter, "system", undefined, null, "largeFiles"],
  ] as const)("%s", (_, goal, current, asked, results, expected) => {
    expect(goal_results_tab(goal, current, asked, results)).toBe(expected);
  });

  it("skips a hidden category when it comes first", () => {
    const onlySnapshots = { ...clutter, groups: ["snapshots", "gitRefs"] as const };
    expect(goal_results_tab(onlySnapshots, "system", undefined, emptyScanResults())).toBe("gitRefs");
    expect(goal_results_tab(onlySnapshots, "system", undefined, withSnapshots)).toBe("snapshots");
    const allHidden = { ...clutter, groups: ["snapshots"] as const };
    expect(goal_results_tab(allHidden, "system", undefined, null)).toBe("snapshots");
  });
});

describe("header titles", () => {
  it.each([
    ["dashboard", "cleanup", "Dashboard", "What is taking space, and what is safe to clean"],
    ["scanning", "cleanup", "Scanning", "Analyzing system folders and detecting junk files"],
    ["results", "applications", "Clean up after apps", "Leftovers from apps you removed or never open"],
    ["results", "noSuchGoal", "Free up space now", "Safe junk Tolva can clear in one go"],
    ["cleaning", "cleanup", "Cleaning...", "Removing selected temporary files and logs"],
    ["success", "cleanup", "Cleanup Completed", undefined],
    ["explorer", "cleanup", "Explore Disk", "Step into the biggest folders to find what the scanners don’t know to look for"],
    ["settings", "cleanup", "Settings & Safety", "Configure paths and understand safety measures"],
  ] as const)("%s (goal %s)", (tab, goal, title, subtitle) => {
    expect(header_title(tab, goal)).toEqual(subtitle === undefined ? { title } : { title, subtitle });
  });
});
