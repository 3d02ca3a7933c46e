import { describe, expect, it } from "vitest";
import { FIXTURE_HOME as H, fullScanResults, emptyScanResults, overlappingScanResults } from "../test/fixtures";
import { CategoryTable, GoalTable, type CategoryKey } from "./categories";
import {
  category_amount_text,
  category_count,
  category_has_findings,
  category_is_visible,
  category_size,
  duplicate_copy_paths,
  fully_selected_duplicate_set,
  goal_of_category,
  goal_total,
  is_free_reclaim,
  own_files_total,
  safe_category_count,
  safe_clean_segments,
  safe_to_clean_total,
  snapshot_path,
} from "./figures";
import type { CategoryData, CategoryItem, PartialScanResults, SnapshotsData } from "./types";

const cat = (key: CategoryKey) => CategoryTable.find((c) => c.key === key)!;
const goal = (key: string) => GoalTable.find((g) => g.key === key)!;
// Each finding at a path of its own: findings at one path count once in totals.
let found = 0;
const sized = (size: number, n = 1): CategoryData => ({
  size,
  items: Array.from({ length: n }, (_, i) => ({ categoryName: `x${i}`, path: `/found/${++found}`, size: size / n, subItems: [], reclaim: "free" })),
});
const snaps = (supported: boolean, n: number): SnapshotsData => ({
  size: 0,
  supported,
  requiresAdmin: false,
  items: Array.from({ length: n }, (_, i) => ({ id: `2026-11-2${i}-101500`, name: "s", date: `2026-11-2${i}-101500`, size: 0 })),
});

describe("without results", () => {
  it("every figure is 0 and only snapshots is hidden", () => {
    for (const results of [null, undefined]) {
      for (const c of CategoryTable) {
        expect(category_size(c, results)).toBe(0);
        expect(category_count(c, results)).toBe(0);
        expect(category_is_visible(c, results)).toBe(c.key !== "snapshots");
      }
      for (const g of GoalTable) expect(goal_total(g, results)).toBe(0);
      expect(safe_to_clean_total(results)).toBe(0);
      expect(own_files_total(results)).toBe(0);
      expect(safe_category_count(results)).toBe(0);
      expect(safe_clean_segments(results)).toEqual([]);
    }
  });
});

describe("partial results", () => {
  it("count a missing block, or one without a size or items, as 0", () => {
    const results = { systemJunk: { items: [] }, developerJunk: { size: 5 }, ideJunk: sized(7) } as unknown as PartialScanResults;
    expect(category_size(cat("system"), results)).toBe(0);
    expect(category_size(cat("developer"), results)).toBe(12);
    expect(category_count(cat("developer"), results)).toBe(1);
    expect(category_size(cat("trash"), results)).toBe(0);
    expect(goal_total(goal("clutter"), results)).toBe(0);
    expect(category_is_visible(cat("snapshots"), results)).toBe(false);
  });
});

describe("the full fixture", () => {
  const r = fullScanResults();
  it("sums each category over its blocks", () => {
    expect(category_size(cat("developer"), r)).toBe(r.developerJunk.size + r.ideJunk.size + r.simulators.size);
    expect(category_count(cat("vmImages"), r)).toBe(r.vmImages.items.length + r.dockerData.items.length);
    expect(category_count(cat("largeFiles"), r)).toBe(2);
  });

  it("splits the totals between safe and own files, leaving duplicates out", () => {
    const safe = ["system", "developer", "aiApps", "apps", "trash"].reduce((n, k) => n + category_size(cat(k as CategoryKey), r), 0);
    expect(safe_to_clean_total(r)).toBe(safe);
    expect(goal_total(goal("cleanup"), r)).toBe(safe);
    const own = CategoryTable.filter((c) => !["system", "developer", "aiApps", "apps", "trash", "duplicates"].includes(c.key)).reduce(
      (n, c) => n + category_size(c, r),
      0,
    );
    expect(own_files_total(r)).toBe(own);
    expect(goal_total(goal("applications"), r) + goal_total(goal("clutter"), r)).toBe(own);
    expect(safe_category_count(r)).toBe(5);
  });
});

describe("count-only and counted-elsewhere categories", () => {
  it.each<[number, string]>([
    [3, "3 items"],
    [1, "1 item"],
    [0, "0 items"],
  ])("startupItems with %i items reads %s", (n, text) => {
    const r = { startupItems: sized(n * 8_000, n) };
    expect(category_amount_text(cat("startupItems"), r)).toBe(text);
    expect(category_has_findings(cat("startupItems"), r)).toBe(n > 0);
  });

  it("startupItems has findings with 0 bytes as long as it has an item", () => {
    expect(category_has_findings(cat("startupItems"), { startupItems: { size: 0, items: sized(1).items } })).toBe(true);
    expect(category_has_findings(cat("trash"), { trash: { size: 0, items: sized(1).items } })).toBe(false);
    expect(category_amount_text(cat("trash"), { trash: sized(1_536) })).toBe("1.5 KB");
  });

  it("duplicates add to nothing but their own card", () => {
    const r = { ...emptyScanResults(), duplicates: sized(4_000_000_000) };
    expect(goal_total(goal("clutter"), r)).toBe(0);
    expect(own_files_total(r)).toBe(0);
    expect(category_has_findings(cat("duplicates"), r)).toBe(true);
  });
});

describe("snapshots that exist are findings", () => {
  // Local snapshots report 0 bytes: counted by size alone they would land in
  // "nothing to clean" although there is something to review.
  it.each<[number, boolean, string]>([
    [0, false, "0 snapshots"],
    [1, true, "1 snapshot"],
    [2, true, "2 snapshots"],
  ])("%i snapshots: findings %s, amount %s", (n, findings, text) => {
    const r = { snapshots: snaps(true, n) };
    expect(category_has_findings(cat("snapshots"), r)).toBe(findings);
    expect(category_amount_text(cat("snapshots"), r)).toBe(text);
  });
});

describe("category_is_visible for snapshots", () => {
  it.each<[SnapshotsData | undefined, boolean]>([
    [undefined, false],
    [snaps(false, 0), false],
    [snaps(false, 1), true],
    [snaps(true, 0), true],
  ])("%j is visible: %s", (s, visible) => {
    expect(category_is_visible(cat("snapshots"), s ? { snapshots: s } : {})).toBe(visible);
  });
});

describe("safe_clean_segments", () => {
  it("gives one segment of 100 percent when only trash holds bytes", () => {
    expect(safe_clean_segments({ trash: sized(5_000) })).toEqual([
      { key: "trash", label: "Trash", color: "var(--color-amber)", size: 5_000, percent: 100 },
    ]);
  });

  it("splits in table order and drops empty categories", () => {
    const segs = safe_clean_segments({ appJunk: sized(1e9), systemJunk: sized(3e9), developerJunk: sized(0) } as PartialScanResults);
    expect(segs.map((s) => [s.key, s.percent])).toEqual([
      ["system", 75],
      ["apps", 25],
    ]);
    expect(safe_clean_segments(emptyScanResults())).toEqual([]);
  });
});

describe("goal_of_category", () => {
  it.each<[string, string | undefined]>([
    ["leftovers", "applications"],
    ["largeFiles", "clutter"],
    ["trash", "cleanup"],
    ["nonsense", undefined],
  ])("%s belongs to %s", (key, goalKey) => {
    expect(goal_of_category(key)?.key).toBe(goalKey);
  });
});

describe("duplicates and selection keys", () => {
  const set = (paths: string[]): CategoryItem => ({
    categoryName: "d",
    path: paths[0] ?? "/none",
    size: 1,
    subItems: paths.map((p) => ({ name: p, path: p, size: 1, type: "file" })),
    reclaim: "judgment",
  });
  const results = (...sets: CategoryItem[]) => ({ duplicates: { size: sets.length, items: sets } });

  it("offer every copy but the first", () => {
    expect(duplicate_copy_paths(set(["/a", "/b", "/c"]))).toEqual(["/b", "/c"]);
    expect(duplicate_copy_paths(set(["/a"]))).toEqual([]);
  });

  it("find the first set whose every copy is selected", () => {
    const empty = set([]);
    const one = set(["/a1", "/a2"]);
    const two = set(["/b1", "/b2"]);
    expect(fully_selected_duplicate_set(results(empty), new Set())).toBeUndefined();
    expect(fully_selected_duplicate_set(results(one), new Set(["/a2"]))).toBeUndefined();
    expect(fully_selected_duplicate_set(results(empty, one, two), new Set(["/a1", "/a2", "/b1", "/b2"]))).toBe(one);
    expect(fully_selected_duplicate_set({}, new Set(["/a1"]))).toBeUndefined();
    expect(fully_selected_duplicate_set(null, new Set())).toBeUndefined();
  });

  it("mark free items and build snapshot keys", () => {
    expect(is_free_reclaim({ reclaim: "free" })).toBe(true);
    expect(is_free_reclaim({ reclaim: "costly" })).toBe(false);
    expect(is_free_reclaim(undefined)).toBe(false);
    expect(snapshot_path("2026-11-30-101500")).toBe("snapshot://2026-11-30-101500");
  });
});

describe("findings that share paths", () => {
  const MB = 1_000_000;
  const full = fullScanResults();
  const both = overlappingScanResults();

  it("count each path once in the safe, goal and own-files figures; the categories keep their own sizes", () => {
    // Added once each: Homebrew's 500 MB under User Caches, the model store's 2 GB.
    expect(safe_to_clean_total(both) - safe_to_clean_total(full)).toBe(2_500 * MB);
    expect(goal_total(goal("cleanup"), both)).toBe(safe_to_clean_total(both));
    // Spotify's cache is counted in its own goal, but the safe figure holds it already.
    expect(goal_total(goal("applications"), both) - goal_total(goal("applications"), full)).toBe(80 * MB);
    expect(own_files_total(both)).toBe(own_files_total(full));
    expect(category_size(cat("developer"), both) - category_size(cat("developer"), full)).toBe(450 * MB);
    expect(category_size(cat("aiApps"), both) - category_size(cat("aiApps"), full)).toBe(4_000 * MB);
  });

  it("never fall below 0 when a block's size is smaller than its parts", () => {
    const r = overlappingScanResults();
    r.developerJunk.size = 0;
    r.systemJunk.size = 0;
    expect(goal_total(goal("cleanup"), r)).toBeGreaterThanOrEqual(0);
    expect(goal_total(goal("applications"), { orphanedCaches: { size: 1, items: [
      { categoryName: "a", path: `${H}/a`, size: 5, reclaim: "free", subItems: [] },
      { categoryName: "b", path: `${H}/a/b`, size: 5, reclaim: "free", subItems: [] },
    ] } } as unknown as PartialScanResults)).toBe(0);
  });
});
