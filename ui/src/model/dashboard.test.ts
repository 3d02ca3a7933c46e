import { describe, expect, it } from "vitest";
import { emptyScanResults, fullScanResults } from "../test/fixtures";
import { CategoryTable } from "./categories";
import { HERO_OVERLAP, PLUS_AFTER, PLUS_BEFORE, all_clear, dashboard_cards, hero_texts } from "./dashboard";
import type { CategoryData, PartialScanResults, ScanResults } from "./types";

const KB = 1_000;
const GB = 1_000_000_000;
// Each finding at a path of its own: findings at one path count once in totals.
let found = 0;
const block = (size: number, n = size > 0 ? 1 : 0): CategoryData => ({
  size,
  items: Array.from({ length: n }, (_, i) => ({ categoryName: `x${i}`, path: `/found/${++found}`, size: size / n, subItems: [], reclaim: "free" })),
});
const nestedBlock = (path: string, size: number): CategoryData => ({
  size,
  items: [{ categoryName: path, path, size, subItems: [{ name: path, path, size, type: "directory" }], reclaim: "free" }],
});
// User Caches on Linux: the parts known as caches, and the rest apart.
const cacheFolder = (known: number, unknown: number): CategoryData => ({
  size: known + unknown,
  items: [
    { categoryName: "User Caches", path: "/h/.cache", size: known, subItems: [{ name: "pip", path: "/h/.cache/pip", size: known, type: "directory" }], reclaim: "free" },
    { categoryName: "Other Cache Folders", path: "/h/.cache", size: unknown, subItems: [{ name: "obexd", path: "/h/.cache/obexd", size: unknown, type: "directory" }], reclaim: "judgment" },
  ],
});
const withBlocks = (blocks: Partial<Record<keyof ScanResults, unknown>>): ScanResults =>
  ({ ...emptyScanResults(), ...blocks }) as ScanResults;
const fullText = (r: PartialScanResults | null) => {
  const h = hero_texts(r);
  return h.sub + (h.ownFiles ? PLUS_BEFORE + h.ownFiles + PLUS_AFTER : "");
};

describe("scan hero", () => {
  it.each<[string, PartialScanResults | null, string, string]>([
    ["before a scan", null, "Reclaim your disk space",
      "Run a smart scan to surface caches, logs, and leftover files that are safe to remove."],
    ["nothing safe", emptyScanResults(), "0 B safe to clean",
      "Caches your apps and tools rebuild on their own, across 0 categories."],
    ["one category", withBlocks({ systemJunk: block(2 * GB) }), "2 GB safe to clean",
      "Caches your apps and tools rebuild on their own, across 1 category."],
    // The Trash holds the user's own files: never called caches, named apart with its share.
    ["the Trash alone", withBlocks({ trash: block(2 * GB) }), "2 GB safe to clean",
      "2 GB of files in the Trash, which are deleted permanently."],
    ["caches and the Trash", withBlocks({ systemJunk: block(7.1e6), aiJunk: block(1.5e6), trash: block(230.7e6), largeFiles: { size: 5 * GB, items: [] } }),
      "239.3 MB safe to clean",
      "8.6 MB of caches your apps and tools rebuild on their own, across 2 categories, and 230.7 MB of files in the Trash, which are deleted permanently. Plus 5 GB of your own files worth a look."],
    ["one cache category and the Trash", withBlocks({ ideJunk: block(1 * GB), trash: block(3 * GB) }), "4 GB safe to clean",
      "1 GB of caches your apps and tools rebuild on their own, across 1 category, and 3 GB of files in the Trash, which are deleted permanently."],
    // A cache folder two findings hold counts once: the two shares add up to the title.
    ["nested caches and the Trash", withBlocks({ systemJunk: nestedBlock("/c", 5e6), developerJunk: nestedBlock("/c/brew", 2e6), trash: block(100e6) }),
      "105 MB safe to clean",
      "5 MB of caches your apps and tools rebuild on their own, across 2 categories, and 100 MB of files in the Trash, which are deleted permanently."],
    ["an empty Trash block", withBlocks({ systemJunk: block(1 * GB), trash: block(0) }), "1 GB safe to clean",
      "Caches your apps and tools rebuild on their own, across 1 category."],
    ["several and own files", withBlocks({ systemJunk: block(3 * GB), ideJunk: block(1 * GB), largeFiles: { size: 5 * GB, items: [] } }),
      "4 GB safe to clean",
      "Caches your apps and tools rebuild on their own, across 2 categories. Plus 5 GB of your own files worth a look."],
    // What no app is known to rebuild is not called a cache they rebuild.
    ["cache folders Tolva does not know", withBlocks({ systemJunk: cacheFolder(2 * GB, 1 * GB) }), "3 GB safe to clean",
      "Caches your apps and tools rebuild on their own, across 1 category. 1 GB of it lies in cache folders Tolva does not know: no app is known to rebuild them, so they are not ticked for you."],
    ["cache folders Tolva does not know and the Trash", withBlocks({ systemJunk: cacheFolder(2 * GB, 1 * GB), trash: block(3 * GB) }), "6 GB safe to clean",
      "2 GB of caches your apps and tools rebuild on their own, across 1 category, 1 GB of cache folders Tolva does not know, and 3 GB of files in the Trash, which are deleted permanently."],
    // Duplicates are counted elsewhere: they make no "Plus" sentence of their own.
    ["duplicates only", withBlocks({ duplicates: block(4 * GB) }), "0 B safe to clean",
      "Caches your apps and tools rebuild on their own, across 0 categories."],
  ])("%s", (_, r, title, text) => {
    expect(hero_texts(r).title).toBe(title);
    expect(fullText(r)).toBe(text);
  });

  it("says why the cards add up to more than the title, only when they do", () => {
    const nested = withBlocks({ systemJunk: nestedBlock("/c", 5e6), developerJunk: nestedBlock("/c/brew", 2e6) });
    expect(hero_texts(nested).overlap).toBe(HERO_OVERLAP);
    expect(hero_texts(withBlocks({ systemJunk: block(5e6), developerJunk: block(2e6), trash: block(1e6) })).overlap).toBeNull();
    expect(hero_texts(null).overlap).toBeNull();
  });
});

describe("category cards", () => {
  it("before a scan: 18 cards reading Ready, no badges", () => {
    const cards = dashboard_cards(null);
    expect(cards).toHaveLength(18);
    expect(cards.some((c) => c.category.key === "snapshots")).toBe(false);
    expect(cards.every((c) => c.amount === "Ready" && !c.review)).toBe(true);
  });

  it("after a scan: only findings, Review outside the safe goal, counts for startup items and snapshots", () => {
    const r = withBlocks({
      trash: block(5 * GB),
      startupItems: block(16 * KB, 2),
      snapshots: { size: 0, supported: true, requiresAdmin: false, items: [{ id: "2026-11-30-101500", name: "s", date: "2026-11-30-101500", size: 0 }] },
    });
    expect(dashboard_cards(r).map((c) => [c.category.key, c.amount, c.review])).toEqual([
      ["trash", "5 GB", false],
      ["startupItems", "2 items", true],
      ["snapshots", "1 snapshot", true],
    ]);
  });

  it("the full fixture: cards in table order", () => {
    const keys = dashboard_cards(fullScanResults()).map((c) => c.category.key);
    const order = CategoryTable.map((c) => c.key);
    expect(keys).toEqual([...keys].sort((a, b) => order.indexOf(a) - order.indexOf(b)));
    expect(keys).toContain("snapshots");
  });
});

describe("nothing-to-clean line", () => {
  const only = (keep: (keyof ScanResults)[]) => {
    // Every visible category but the three or five named below has findings.
    const r = withBlocks({});
    for (const c of CategoryTable) for (const s of c.sources) if (!keep.includes(s)) (r as any)[s] = s === "snapshots" ? r.snapshots : block(GB);
    return r;
  };

  it("none before a scan, none when every category has findings", () => {
    expect(all_clear(null)).toBeNull();
    expect(all_clear(only([]))).toBeNull();
  });

  it("three empty categories are all named", () => {
    const r = only(["trash", "gitRefs", "agentSessions"]);
    expect(all_clear(r)).toEqual({
      text: "Also checked, nothing to clean: Trash, Git Dead Refs, AI Agent History",
      tooltip: "Trash, Git Dead Refs, AI Agent History",
    });
  });

  it("five empty categories: three and 2 more, all five in the tooltip", () => {
    const r = only(["trash", "gitRefs", "agentSessions", "staleToolchains", "appLeftovers"]);
    expect(all_clear(r)).toEqual({
      text: "Also checked, nothing to clean: Trash, App Leftovers, Old Toolchains and 2 more",
      tooltip: "Trash, App Leftovers, Old Toolchains, Git Dead Refs, AI Agent History",
    });
  });

  it.each<[boolean, string]>([
    [false, "and 15 more"],
    [true, "and 16 more"],
  ])("a scan that found nothing, snapshot check supported %s: %s", (supported, tail) => {
    const r = withBlocks({ snapshots: { size: 0, items: [], supported, requiresAdmin: false } });
    expect(dashboard_cards(r)).toEqual([]);
    expect(all_clear(r)!.text).toBe(`Also checked, nothing to clean: System, Developer & IDEs, AI Desktop Apps ${tail}`);
  });

  it("snapshots that exist are not called nothing to clean", () => {
    const r = withBlocks({ snapshots: { size: 0, supported: true, requiresAdmin: false, items: [{ id: "2026-11-30-101500", name: "s", date: "2026-11-30-101500", size: 0 }] } });
    expect(all_clear(r)!.tooltip).not.toContain("Local Snapshots");
  });
});
