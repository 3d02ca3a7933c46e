import { describe, expect, it } from "vitest";
import {
  AllSources,
  CategoryTable,
  CleanupCategories,
  FileRowSources,
  GoalTable,
  RunningAppSources,
  ScanSteps,
  TrashSources,
  reclaimLabels,
} from "./categories";
import { ResultKeys } from "./types";

describe("CategoryTable and GoalTable", () => {
  it("place each of the 25 result keys in exactly one category", () => {
    for (const key of ResultKeys) {
      expect(CategoryTable.filter((c) => c.sources.includes(key)).map((c) => c.key), key).toHaveLength(1);
    }
    expect(AllSources).toHaveLength(25);
    expect(new Set(AllSources)).toEqual(new Set(ResultKeys));
  });

  it("place each of the 19 categories in exactly one goal", () => {
    expect(CategoryTable).toHaveLength(19);
    expect(new Set(CategoryTable.map((c) => c.key)).size).toBe(19);
    for (const c of CategoryTable) {
      expect(GoalTable.filter((g) => g.groups.includes(c.key)).map((g) => g.key), c.key).toHaveLength(1);
    }
    expect(GoalTable.flatMap((g) => g.groups)).toHaveLength(19);
  });

  it("walk the blocks in table order, with the goal clutter in its own order", () => {
    expect(AllSources).toEqual([
      "systemJunk", "developerJunk", "ideJunk", "simulators", "aiJunk", "aiAppJunk", "appJunk", "creativeJunk", "trash",
      "appLeftovers", "startupItems", "projectDeps", "downloadsClutter", "vmImages", "dockerData", "orphanedCaches",
      "staleToolchains", "buildArtifacts", "gitRefs", "largeFiles", "oldFiles", "agentSessions", "appleDeviceFiles",
      "duplicates", "snapshots",
    ]);
    expect(GoalTable.find((g) => g.key === "clutter")!.groups.slice(0, 6)).toEqual([
      "largeFiles", "duplicates", "agentHistory", "appleDevices", "downloads", "projects",
    ]);
    expect([...CleanupCategories]).toEqual(["system", "developer", "aiApps", "apps", "trash"]);
  });

  it("give every row its style names, a stylesheet colour and an outline icon", () => {
    for (const c of CategoryTable) {
      expect(c.color, c.key).toMatch(/^var\(--color-[a-z]+\)$/);
      expect(c.dot, c.key).toMatch(/^[a-z]+(-[a-z]+)*$/);
      expect(c.icon, c.key).toMatch(/^M[\d\s.,MmLlHhVvCcSsQqTtAaZz-]+$/);
      expect(c.description.trim(), c.key).toBe(c.description);
    }
    expect(CategoryTable.filter((c) => c.countOnly).map((c) => c.key)).toEqual(["startupItems"]);
    expect(CategoryTable.filter((c) => c.countedElsewhere).map((c) => c.key)).toEqual(["duplicates"]);
    // Em dashes with a space each side, never a hyphen or a bare dash.
    const dashed = CategoryTable.filter((c) => c.description.includes("—"));
    expect(dashed.map((c) => c.key)).toEqual(["downloads", "vmImages", "orphanedCaches", "buildArtifacts", "largeFiles"]);
    for (const c of dashed) expect(c.description).not.toMatch(/\S—|—\S| - /);
    // The scan only knows that a tool's command was not found, not that
    // nothing here uses its cache.
    const orphaned = CategoryTable.find((c) => c.key === "orphanedCaches")!.description;
    expect(orphaned).toContain("not found on the search path");
    expect(orphaned).not.toMatch(/no longer installed|nothing on this machine/);
  });
});

describe("the block sets", () => {
  it("name only result keys, and keep snapshots out of the Trash set", () => {
    for (const key of [...TrashSources, ...RunningAppSources, ...FileRowSources]) expect(ResultKeys).toContain(key);
    expect(TrashSources.size).toBe(9);
    expect(TrashSources.has("snapshots")).toBe(false);
    expect(RunningAppSources).toEqual(["ideJunk", "aiAppJunk", "creativeJunk", "appJunk", "aiJunk", "vmImages"]);
  });

  it("label every reclaim class but free", () => {
    expect(Object.keys(reclaimLabels)).toEqual(["costly", "judgment", "reportOnly"]);
    expect(reclaimLabels.free).toBeUndefined();
  });
});

describe("ScanSteps", () => {
  it("hold 24 distinct texts with the snapshot step last", () => {
    expect(new Set(ScanSteps).size).toBe(24);
    expect(ScanSteps[0]).toBe("Scanning System Junk...");
    expect(ScanSteps[23]).toBe("Checking local snapshots...");
    expect(ScanSteps.indexOf("Scanning something else...")).toBe(-1);
  });
});
