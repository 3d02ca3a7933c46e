import { describe, expect, it } from "vitest";
import { FIXTURE_HOME as H, fullScanResults, overlappingScanResults } from "../test/fixtures";
import {
  box_state,
  build_result_rows,
  bulk_action,
  filter_chips,
  footer,
  group_selection,
  list_notes,
  ListNotes,
  shown_rows,
  source_stats,
  type ResultRow,
} from "./results";
import type { CategoryItem, ScanResults } from "./types";

const names = (rows: ResultRow[]) => rows.map((r) => r.name);
const sel = (...paths: string[]) => new Set(paths);
const GIT = `gitrefs://${H}/code/tolva`;

describe("rows of a goal", () => {
  it("lists every category of the goal together, largest first, snapshots last", () => {
    const r = fullScanResults();
    expect(names(build_result_rows(r, "cleanup"))).toEqual([
      "Simulator Runtimes",
      "Unavailable Simulators",
      "Adobe Media Cache",
      "npm Cache",
      "Google Chrome",
      "pip Cache",
      "VS Code",
      "User Caches",
      "Claude",
      "Trash",
      "User Logs",
    ]);
    const clutter = build_result_rows(r, "clutter");
    expect(names(clutter)).toEqual([
      "iPhone backup",
      "Docker Desktop",
      "OrbStack",
      "llama3.gguf — 2 copies",
      "Docker Build Cache",
      "holiday.mov",
      "tolva — target",
      "Rust 1.70.0-aarch64-apple-darwin",
      "Unused Docker Images",
      "webshop (node_modules)",
      "archive-2019.zip",
      "tolva — 2 dead refs",
      "Older than 6 months",
      "report.pdf — 3 copies",
      "Claude Code — webshop",
      "Local Snapshot — 2026-11-30 10:15:00",
      "Local Snapshot — 2026-11-29 09:12:00",
    ]);
    expect(clutter.map((r) => r.id)).toEqual(clutter.map((_, i) => i));
    expect(clutter.filter((r) => r.kind === "file").map((r) => r.name)).toEqual(["holiday.mov", "archive-2019.zip"]);
    expect(clutter.at(-1)).toMatchObject({ kind: "snapshot", size: 0, path: "", paths: ["snapshot://2026-11-29-091200"] });
  });

  it("keeps the goal's category order, then the core's order, for equal sizes", () => {
    const r = fullScanResults();
    // Trash (last category of the goal) and User Logs (first) weigh the same; so do two items of one block.
    r.trash.items[0].size = 5_000;
    r.systemJunk.items[1].size = 5_000;
    r.appJunk.items.push({ ...r.appJunk.items[0], categoryName: "Firefox", size: 5_000 });
    r.appJunk.items.push({ ...r.appJunk.items[0], categoryName: "Opera", size: 5_000 });
    expect(names(build_result_rows(r, "cleanup")).slice(-4)).toEqual(["User Logs", "Firefox", "Opera", "Trash"]);
  });

  it("builds each kind of row with the paths its box ticks", () => {
    const rows = build_result_rows(fullScanResults(), "clutter");
    const row = (name: string) => rows.find((r) => r.name === name)!;
    expect(row("report.pdf — 3 copies").paths).toEqual([`${H}/Desktop/report.pdf`, `${H}/Downloads/report (1).pdf`]);
    expect(row("OrbStack")).toMatchObject({ kind: "category", paths: [], path: `${H}/.orbstack/data` });
    expect(row("tolva — 2 dead refs").paths).toEqual([GIT, GIT]);
    expect(row("holiday.mov")).toMatchObject({ kind: "file", path: `${H}/Movies/holiday.mov`, paths: [`${H}/Movies/holiday.mov`] });
    expect(row("Older than 6 months").groupKey).toBe("downloads");
  });

  it("reads a missing block, an unknown goal and no results as empty", () => {
    const r = fullScanResults() as Partial<ScanResults>;
    delete r.oldFiles;
    delete r.snapshots;
    delete r.vmImages;
    const clutter = build_result_rows(r, "clutter");
    expect(names(clutter)).not.toContain("archive-2019.zip");
    expect(clutter.some((row) => row.kind === "snapshot" || row.groupKey === "vmImages" && row.name === "OrbStack")).toBe(false);
    expect(build_result_rows(r, "nope")).toEqual([]);
    expect(build_result_rows(null, "cleanup")).toEqual([]);
    expect(source_stats(r, "oldFiles", sel())).toEqual({ total: 0, selected: 0, paths: [], count: 0, picked: [] });
  });

  it("hides snapshots when the listing did not run and found none", () => {
    const r = fullScanResults();
    r.snapshots = { size: 0, items: [], supported: false, requiresAdmin: false };
    expect(build_result_rows(r, "clutter").some((row) => row.kind === "snapshot")).toBe(false);
  });
});

describe("selection sums", () => {
  it("counts a duplicate set's copies 2..n, and the first copy only when ticked by hand", () => {
    const r = fullScanResults();
    const row = build_result_rows(r, "clutter").find((x) => x.name === "report.pdf — 3 copies")!;
    const copies = sel(`${H}/Desktop/report.pdf`, `${H}/Downloads/report (1).pdf`);
    expect(box_state(row.paths, copies)).toEqual({ checked: true, partial: false, disabled: false });
    expect(source_stats(r, "duplicates", copies).selected).toBe(4_000_000);
    const withFirst = new Set([...copies, `${H}/Documents/report.pdf`]);
    expect(box_state(row.paths, withFirst)).toEqual({ checked: true, partial: false, disabled: false });
    expect(source_stats(r, "duplicates", withFirst).selected).toBe(6_000_000);
    expect(footer(r, "clutter", withFirst).value).toBe("6 MB");
  });

  it("ticks a repository's dead refs together and weighs them 0 bytes", () => {
    const r = fullScanResults();
    const row = build_result_rows(r, "clutter").find((x) => x.groupKey === "gitRefs")!;
    expect(box_state(row.paths, sel(GIT))).toEqual({ checked: true, partial: false, disabled: false });
    expect(source_stats(r, "gitRefs", sel(GIT))).toMatchObject({ total: 56_000_000, selected: 0 });
  });

  it("shows a row with nothing left to tick unticked and disabled", () => {
    expect(box_state([], sel("anything"))).toEqual({ checked: false, partial: false, disabled: true });
    expect(box_state(["a", "b"], sel("a"))).toEqual({ checked: false, partial: true, disabled: false });
    expect(box_state(["a", "b"], sel())).toEqual({ checked: false, partial: false, disabled: false });
  });
});

describe("filter chips", () => {
  const r = fullScanResults();
  const chips = (goal: string, selection: Set<string>) =>
    filter_chips(r, goal, build_result_rows(r, goal), selection).map((c) => [c.key, c.amount, c.selectState, c.canSelectAll]);

  it("gives amounts in bytes, or a count when counted by items or weighing 0", () => {
    expect(chips("applications", sel())).toEqual([
      ["leftovers", "48 MB", "none", true],
      ["orphanedCaches", "780 MB", "none", true],
      ["startupItems", "1 item", "none", true],
    ]);
    expect(chips("clutter", sel()).map((c) => c.slice(0, 2))).toEqual([
      ["largeFiles", "2.5 GB"],
      ["duplicates", "4.7 GB"],
      ["agentHistory", "3.4 MB"],
      ["appleDevices", "18 GB"],
      ["downloads", "38 MB"],
      ["projects", "420 MB"],
      ["buildArtifacts", "2.1 GB"],
      ["vmImages", "22.3 GB"],
      ["toolchains", "1.4 GB"],
      ["gitRefs", "56 MB"],
      ["snapshots", "2 items"],
    ]);
  });

  it("marks each chip none, some or all by its selectable paths; large files cannot be selected as a group", () => {
    const s = sel(`${H}/Library/Application Support/OldEditor`, `${H}/.gradle/caches`, "snapshot://2026-11-30-101500", `${H}/Movies/holiday.mov`);
    expect(chips("applications", s).map((c) => c[2])).toEqual(["some", "all", "none"]);
    const clutter = filter_chips(r, "clutter", build_result_rows(r, "clutter"), s);
    expect(clutter.find((c) => c.key === "snapshots")!.selectState).toBe("some");
    expect(clutter.find((c) => c.key === "largeFiles")).toMatchObject({ selectState: "some", canSelectAll: false });
    expect(group_selection(r, "largeFiles", s).paths).toEqual([]);
  });

  it("selects a whole category, then clears it when all of it is on", () => {
    const all = group_selection(r, "leftovers", sel(`${H}/Library/Application Support/OldEditor`));
    expect(all).toEqual({ on: true, paths: [`${H}/Library/Application Support/OldEditor`, `${H}/Library/Preferences/com.oldeditor.app.plist`] });
    expect(group_selection(r, "leftovers", new Set(all.paths)).on).toBe(false);
    expect(group_selection(r, "duplicates", sel()).paths).not.toContain(`${H}/Documents/report.pdf`);
  });

  it("has no chip for a category without rows", () => {
    const e = fullScanResults();
    e.startupItems = { size: 0, items: [] };
    expect(filter_chips(e, "applications", build_result_rows(e, "applications"), sel()).map((c) => c.key)).toEqual(["leftovers", "orphanedCaches"]);
  });
});

describe("shown rows", () => {
  const r = fullScanResults();
  const rows = build_result_rows(r, "clutter");
  const chips = filter_chips(r, "clutter", rows, sel());
  const cases: [string, string[], string, string[] | number][] = [
    ["no filter, no search", [], "", rows.length],
    ["one chip", ["largeFiles"], "", ["holiday.mov", "archive-2019.zip"]],
    ["two chips", ["gitRefs", "toolchains"], "", ["Rust 1.70.0-aarch64-apple-darwin", "tolva — 2 dead refs"]],
    ["a filter of a category without rows is ignored", ["startupItems"], "", rows.length],
    ["search on names, trimmed, any case", [], "  DOCKER ", ["Docker Desktop", "Docker Build Cache", "Unused Docker Images"]],
    ["search on paths", [], "/movies/", ["holiday.mov"]],
    ["sub-items are not searched", [], "desktop/report.pdf", []],
    ["search and chip together", ["vmImages"], "orb", ["OrbStack"]],
  ];
  it.each(cases)("%s", (_label, filters, query, expected) => {
    const shown = shown_rows(rows, chips, new Set(filters), query);
    if (typeof expected === "number") expect(shown).toHaveLength(expected);
    else expect(names(shown)).toEqual(expected);
  });

  it("answers each query of a typed search over the same rows as over fresh ones", () => {
    // The rows' lowered names and paths are kept between keystrokes: narrowing, widening and clearing
    // the query must each see every row again.
    const c = build_result_rows(r, "cleanup");
    const chips = filter_chips(r, "cleanup", c, sel());
    for (const query of ["c", "ca", "cach", "CACHE", "cache ", "ca", "", "npm", "/library/caches"]) {
      const fresh = build_result_rows(r, "cleanup");
      expect(names(shown_rows(c, chips, new Set(), query))).toEqual(names(shown_rows(fresh, chips, new Set(), query)));
    }
  });

  it("finds caches by name and path in the cleanup goal", () => {
    const c = build_result_rows(r, "cleanup");
    const shown = shown_rows(c, filter_chips(r, "cleanup", c, sel()), new Set(), " CACHE ");
    expect(names(shown)).toEqual(["Adobe Media Cache", "npm Cache", "Google Chrome", "pip Cache", "VS Code", "User Caches", "Claude"]);
  });
});

describe("toolbar and notes", () => {
  const r = fullScanResults();
  const rows = build_result_rows(r, "clutter");

  it("selects the shown rows other than files, never a large or old file", () => {
    const a = bulk_action(rows, sel())!;
    expect(a.label).toBe("Select All");
    expect(a.paths).not.toContain(`${H}/Movies/holiday.mov`);
    expect(a.paths).not.toContain(`${H}/Documents/report.pdf`);
    expect(a.paths).toContain("snapshot://2026-11-30-101500");
    expect(bulk_action(rows, new Set(a.paths))!.label).toBe("Deselect All");
    expect(bulk_action(rows.filter((x) => x.kind === "file" || x.name === "OrbStack"), sel())).toBeNull();
  });

  it("adds the notes that the shown rows call for, in order", () => {
    const only = (pred: (x: ResultRow) => boolean) => list_notes(rows.filter(pred));
    expect(list_notes([])).toEqual([ListNotes.noMatches]);
    expect(only((x) => x.kind === "snapshot")).toEqual([ListNotes.snapshots]);
    expect(only((x) => x.kind === "file")).toEqual([ListNotes.check, ListNotes.ownFiles]);
    expect(list_notes(rows)).toEqual([ListNotes.check, ListNotes.ownFiles, ListNotes.snapshots]);
    expect(list_notes(build_result_rows(r, "applications"))).toEqual([ListNotes.check, ListNotes.leftovers]);
  });
});

describe("footer", () => {
  const r = fullScanResults();
  const cases: [string, string, string[], { value: string; scope: string; cleanLabel: string; cleanEnabled: boolean }][] = [
    ["nothing selected", "cleanup", [], { value: "0 B", scope: "", cleanLabel: "Clean Selected", cleanEnabled: false }],
    ["one category", "cleanup", [`${H}/Library/Caches/com.apple.Safari`, `${H}/Library/Caches/com.spotify.client`],
      { value: "200 MB", scope: "across 1 category", cleanLabel: "Clean 200 MB", cleanEnabled: true }],
    ["two categories", "cleanup", [`${H}/Library/Caches/com.apple.Safari`, `${H}/.Trash/Screenshots`],
      { value: "155 MB", scope: "across 2 categories", cleanLabel: "Clean 155 MB", cleanEnabled: true }],
    ["only a snapshot", "clutter", ["snapshot://2026-11-30-101500"],
      { value: "0 B + 1 snapshot", scope: "across 1 category", cleanLabel: "Clean 1 Snapshot", cleanEnabled: true }],
    ["two snapshots and a file", "clutter", ["snapshot://2026-11-30-101500", "snapshot://2026-11-29-091200", `${H}/Movies/holiday.mov`],
      { value: "2.4 GB + 2 snapshots", scope: "across 2 categories", cleanLabel: "Clean 2.4 GB", cleanEnabled: true }],
    ["only dead refs of 0 bytes", "clutter", [GIT], { value: "0 B", scope: "", cleanLabel: "Clean Selected", cleanEnabled: true }],
    ["a selection of another goal only", "applications", [`${H}/Library/Caches/com.apple.Safari`, "snapshot://2026-11-30-101500"],
      { value: "0 B", scope: "", cleanLabel: "Clean Selected", cleanEnabled: false }],
    ["an unknown goal counts as the first", "nope", [`${H}/.Trash/Screenshots`],
      { value: "35 MB", scope: "across 1 category", cleanLabel: "Clean 35 MB", cleanEnabled: true }],
  ];
  it.each(cases)("%s", (_label, goal, selected, expected) => {
    expect(footer(r, goal, new Set(selected))).toMatchObject(expected);
  });

  it.each<[string, string, string[], string]>([
    ["a folder and a path inside it, in two rows", "cleanup", [`${H}/Library/Caches/Homebrew`, `${H}/Library/Caches/Homebrew/downloads`], "500 MB"],
    ["only the path inside", "cleanup", [`${H}/Library/Caches/Homebrew/downloads`], "450 MB"],
    ["one model store in two rows, one spelt with a trailing slash", "cleanup", [`${H}/.cache/huggingface/hub`, `${H}/.cache/huggingface/hub/`], "2 GB"],
    ["a cache in two goals counts in each goal", "applications", [`${H}/Library/Caches/com.spotify.client`], "80 MB"],
  ])("counts each path once: %s", (_label, goal, selected, value) => {
    const f = footer(overlappingScanResults(), goal, new Set(selected));
    expect([f.value, f.cleanLabel]).toEqual([value, `Clean ${value}`]);
  });

  it("reads no results as nothing selected", () => {
    expect(footer(null, "clutter", sel("snapshot://x"))).toMatchObject({ value: "0 B", cleanEnabled: false });
  });
});

describe("the keep list in rows and sums", () => {
  const r = fullScanResults();

  it("leaves kept paths, and paths that hold kept ones, out of what can be ticked", () => {
    const keep = [`${H}/Library/Caches/com.apple.Safari/Cache.db`, `${H}/Movies`, `${H}/code`];
    const rows = build_result_rows(r, "cleanup", keep);
    const caches = rows.find((x) => x.name === "User Caches")!;
    expect(caches.paths).toEqual([`${H}/Library/Caches/com.spotify.client`]);
    expect(caches.kept.get(`${H}/Library/Caches/com.apple.Safari`)).toBe("holds");
    const clutter = build_result_rows(r, "clutter", keep);
    const movie = clutter.find((x) => x.name === "holiday.mov")!;
    expect(box_state(movie.paths, sel(movie.path))).toMatchObject({ checked: false, disabled: true });
    // A kept folder keeps the repositories in it.
    expect(clutter.find((x) => x.groupKey === "gitRefs")!.paths).toEqual([]);
    const s = sel(`${H}/Library/Caches/com.apple.Safari`, `${H}/Movies/holiday.mov`);
    expect(footer(r, "cleanup", s, keep).value).toBe("0 B");
    expect(source_stats(r, "largeFiles", s, keep)).toMatchObject({ selected: 0, paths: [], count: 1 });
  });

  it("keeps a kept category's chip amount but drops its paths from the group tick", () => {
    const keep = [`${H}/Library/LaunchAgents/com.oldsync.agent.plist`];
    const rows = build_result_rows(r, "applications", keep);
    const chip = filter_chips(r, "applications", rows, sel(), keep).find((c) => c.key === "startupItems")!;
    expect(chip).toMatchObject({ amount: "1 item", selectState: "none" });
    expect(group_selection(r, "startupItems", sel(), keep).paths).toEqual([]);
  });

  it("never offers a report-only finding's parts", () => {
    const e = fullScanResults();
    const orb = e.vmImages.items[1] as CategoryItem;
    orb.subItems = [{ name: "data", path: `${H}/.orbstack/data`, size: 6, type: "directory" }];
    expect(build_result_rows(e, "clutter").find((x) => x.name === "OrbStack")!.paths).toEqual([]);
    expect(source_stats(e, "vmImages", sel(`${H}/.orbstack/data`)).paths).not.toContain(`${H}/.orbstack/data`);
  });
});
