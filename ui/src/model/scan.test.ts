import { describe, expect, it } from "vitest";
import { FIXTURE_HOME as H, fullScanResults } from "../test/fixtures";
import { ScanSteps } from "./categories";
import {
  default_selection,
  initial_volume_selection,
  needs_volume_picker,
  next_scan_step,
  scan_progress,
  toggle_volume_path,
  volume_paths_to_send,
  volume_rows,
} from "./scan";
import type { VolumeInfo } from "./types";

describe("default_selection", () => {
  it("the full fixture: free items in every goal and confirmed leftovers, nothing else", () => {
    expect([...default_selection(fullScanResults())].sort()).toEqual(
      [
        `${H}/Library/Caches/com.apple.Safari`,
        `${H}/Library/Caches/com.spotify.client`,
        `${H}/Library/Logs/DiagnosticReports`,
        `${H}/.Trash/old-draft.pages`,
        `${H}/.Trash/Screenshots`,
        `${H}/Library/Caches/pip`,
        `${H}/Library/Application Support/Code/Cache`,
        `${H}/Library/Application Support/Code/CachedData`,
        `${H}/Library/Application Support/Claude/Cache`,
        `${H}/Library/Application Support/Adobe/Common/Media Cache Files`,
        `${H}/Library/Caches/Google/Chrome/Default`,
        "simctl://0B8E6A63-1B7E-4F4E-9C52-3C1E2D7A9F10",
        // Outside the safe goal: a free item of "Find what is hogging" and a confirmed leftover.
        "docker://dangling-images",
        `${H}/Library/Application Support/OldEditor`,
      ].sort(),
    );
  });

  it("never a large or old file, a snapshot, or a review leftover", () => {
    const s = default_selection(fullScanResults());
    for (const p of [
      `${H}/Movies/holiday.mov`,
      `${H}/Documents/archive-2019.zip`,
      "snapshot://2026-11-30-101500",
      `${H}/Library/Preferences/com.oldeditor.app.plist`,
    ])
      expect(s.has(p)).toBe(false);
  });

  it("no results, missing blocks and items without sub-items select nothing and do not fail", () => {
    expect(default_selection(null).size).toBe(0);
    expect(default_selection({}).size).toBe(0);
    const broken = { systemJunk: { size: 1, items: [{ categoryName: "x", path: "/x", size: 1, reclaim: "free" }] } };
    expect(default_selection(broken as never).size).toBe(0);
  });
});

describe("step counter", () => {
  const idx = (text: string) => ScanSteps.indexOf(text);
  it.each<[string, number, string, number]>([
    ["first step", 0, ScanSteps[0], 0],
    ["a later step", 2, ScanSteps[7], 7],
    ["out of order never moves back", 5, ScanSteps[3], 5],
    ["a repeated step", 5, ScanSteps[5], 5],
    ["an unknown text is not a step", 4, "Scanning Something Else...", 4],
    ["the start text is not a step", 4, "Initializing scanner...", 4],
    ["a near miss is not a step", 4, "Scanning System Junk", 4],
  ])("%s", (_, step, text, next) => {
    expect(next_scan_step(step, text)).toBe(next);
  });

  it("index 5 then 3 stays at step 6", () => {
    const step = next_scan_step(next_scan_step(0, ScanSteps[5]), ScanSteps[3]);
    expect(scan_progress(step, true, 0).meta).toBe("Step 6 of 24 · 0 B checked");
    expect(idx(ScanSteps[5])).toBe(5);
  });
});

describe("scan progress line", () => {
  it.each<[number, boolean, number, number, number, string]>([
    [0, true, 0, 0, 3, "Step 1 of 24 · 0 B checked"],
    [0, false, 0, 0, 3, "Step 1 of 23 · 0 B checked"],
    [23, true, 1_500_000, 96, 96, "Step 24 of 24 · 1.5 MB checked"],
    [22, false, 0, 96, 96, "Step 23 of 23 · 0 B checked"],
    // The snapshot step's text without snapshot scanning stays on the last step.
    [23, false, 0, 96, 96, "Step 23 of 23 · 0 B checked"],
    [1, true, 0, 4, 4, "Step 2 of 24 · 0 B checked"],
    [12, true, 0, 50, 50, "Step 13 of 24 · 0 B checked"],
  ])("step %i, snapshots %s", (step, snaps, bytes, percent, fill, meta) => {
    expect(scan_progress(step, snaps, bytes)).toEqual({ percent, fill, meta });
  });
});

describe("disk picker", () => {
  const vol = (path: string, over: Partial<VolumeInfo> = {}): VolumeInfo => ({
    path,
    name: path === "/" ? "Macintosh HD" : path.slice(9),
    isStartup: path === "/",
    isExternal: false,
    total: 500e9,
    free: 120e9,
    selected: path === "/",
    ...over,
  });

  it.each<[string, VolumeInfo[] | null, boolean]>([
    ["only the startup disk", [vol("/")], false],
    ["no list", null, false],
    ["an empty list", [], false],
    ["a second disk", [vol("/"), vol("/Volumes/Data")], true],
  ])("%s: picker %s", (_, list, shown) => {
    expect(needs_volume_picker(list)).toBe(shown);
  });

  it("rows, ticks and what is sent", () => {
    const list = [vol("/"), vol("/Volumes/Data", { selected: true }), vol("/Volumes/Stick", { isExternal: true, total: 0, free: 0 })];
    let selected = initial_volume_selection(list);
    expect([...selected]).toEqual(["/Volumes/Data"]);
    expect(volume_rows(list, selected, "Startup disk — always scanned").map((r) => [r.name, r.checked, r.locked, r.meta, r.free])).toEqual([
      ["Macintosh HD", true, true, "Startup disk — always scanned", "120 GB free"],
      ["Data", true, false, "Internal — /Volumes/Data", "120 GB free"],
      ["Stick", false, false, "External — /Volumes/Stick", ""],
    ]);
    selected = toggle_volume_path(toggle_volume_path(selected, "/Volumes/Stick"), "/Volumes/Data");
    expect(volume_paths_to_send(list, selected)).toEqual(["/Volumes/Stick"]);
    expect(volume_paths_to_send(list, toggle_volume_path(selected, "/Volumes/Stick"))).toEqual([]);
    // The startup disk is never sent, even if it found its way into the set.
    expect(volume_paths_to_send(list, new Set(["/", "/Volumes/Data"]))).toEqual(["/Volumes/Data"]);
  });
});
