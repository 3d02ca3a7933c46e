import { describe, expect, it } from "vitest";
import { FIXTURE_HOME as H, fullScanResults, overlappingScanResults } from "../test/fixtures";
import {
  build_clean_request,
  clean_files_args,
  clean_progress_percent,
  clean_record,
  cleaned_by,
  explorer_clean_request,
  explorer_review,
  request_at_start,
  results_review,
  running_app_names,
  still_selected,
  trim_after_clean,
  with_snapshot_errors,
  type CleanRequest,
} from "./clean";
import type { CleanResult, PartialScanResults, ScanResults, SubItem } from "./types";

const sel = (...paths: string[]) => new Set(paths);
const GIT = `gitrefs://${H}/code/tolva`;
const SAFARI = `${H}/Library/Caches/com.apple.Safari`;
const SPOTIFY = `${H}/Library/Caches/com.spotify.client`;
const LOGS = `${H}/Library/Logs/DiagnosticReports`;
const NPM = `${H}/.npm/_cacache`;
const VSCODE = `${H}/Library/Application Support/Code/Cache`;
const TRASHED = `${H}/.Trash/Screenshots`;
const SIM = "simctl://0B8E6A63-1B7E-4F4E-9C52-3C1E2D7A9F10";
const MOVIE = `${H}/Movies/holiday.mov`;
const ARCHIVE = `${H}/Documents/archive-2019.zip`;
const LLAMA_KEEP = `${H}/.ollama/models/blobs/sha256-6a0746a1`;
const LLAMA = `${H}/Downloads/llama3.gguf`;
const REPORT = [`${H}/Documents/report.pdf`, `${H}/Desktop/report.pdf`, `${H}/Downloads/report (1).pdf`];
const SETUP = `${H}/Downloads/setup.dmg`;
const LEFTOVER = `${H}/Library/Application Support/OldEditor`;
const GRADLE = `${H}/.gradle/caches`;
const STARTUP = `${H}/Library/LaunchAgents/com.oldsync.agent.plist`;
const SNAP_NEW = "2026-11-30-101500";
const SNAP_OLD = "2026-11-29-091200";

/** The fixture with the second llama copy also listed as a large file. */
function withLargeDuplicate(): ScanResults {
  const r = fullScanResults();
  r.largeFiles.items.push({ name: "llama3.gguf", path: LLAMA, size: 4_700_000_000, type: "file", atime: 0, mtime: 0 });
  r.largeFiles.size += 4_700_000_000;
  return r;
}

describe("build_clean_request", () => {
  const cases: { name: string; goal: string; selection: Set<string>; results?: PartialScanResults | null; want: CleanRequest }[] = [
    {
      name: "only the active goal's blocks, in the goal's block order; the Trash category is deleted, not moved",
      goal: "cleanup",
      selection: sel(TRASHED, SIM, VSCODE, NPM, SAFARI, LOGS, MOVIE, LEFTOVER, `snapshot://${SNAP_NEW}`),
      want: { paths: [SAFARI, LOGS, NPM, VSCODE, SIM, TRASHED], trashPaths: [], snapshotIds: [] },
    },
    {
      name: "a goal name the table lacks cleans the first goal",
      goal: "nonsense",
      selection: sel(SPOTIFY, MOVIE),
      want: { paths: [SPOTIFY], trashPaths: [], snapshotIds: [] },
    },
    {
      name: "after apps: leftovers and startup items to the Trash, orphaned caches deleted",
      goal: "applications",
      selection: sel(STARTUP, GRADLE, LEFTOVER, SAFARI),
      want: { paths: [LEFTOVER, GRADLE, STARTUP], trashPaths: [LEFTOVER, STARTUP], snapshotIds: [] },
    },
    {
      name: "a whole duplicate set is passed over; a partly ticked set sends its ticked copies, the first copy included",
      goal: "clutter",
      selection: sel(...REPORT, LLAMA_KEEP),
      want: { paths: [LLAMA_KEEP], trashPaths: [LLAMA_KEEP], snapshotIds: [] },
    },
    {
      name: "a large file that is also a duplicate copy is sent under both blocks",
      goal: "clutter",
      results: withLargeDuplicate(),
      selection: sel(LLAMA, MOVIE),
      want: { paths: [MOVIE, LLAMA, LLAMA], trashPaths: [MOVIE, LLAMA, LLAMA], snapshotIds: [] },
    },
    {
      name: "the dead refs of one repository share one path: sent once per ref, deleted; snapshots in their order",
      goal: "clutter",
      selection: sel(GIT, `snapshot://${SNAP_OLD}`, `snapshot://${SNAP_NEW}`, ARCHIVE, SETUP),
      want: { paths: [ARCHIVE, SETUP, GIT, GIT], trashPaths: [ARCHIVE, SETUP], snapshotIds: [SNAP_NEW, SNAP_OLD] },
    },
    {
      name: "no results: nothing to send",
      goal: "clutter",
      results: null,
      selection: sel(MOVIE, `snapshot://${SNAP_NEW}`),
      want: { paths: [], trashPaths: [], snapshotIds: [] },
    },
  ];
  it.each(cases)("$name", ({ goal, selection, results, want }) => {
    expect(build_clean_request(results === undefined ? fullScanResults() : results, selection, goal)).toEqual(want);
  });

  it("skips blocks a restored result lacks", () => {
    const r: PartialScanResults = fullScanResults();
    delete r.largeFiles;
    delete r.snapshots;
    expect(build_clean_request(r, sel(MOVIE, ARCHIVE, `snapshot://${SNAP_NEW}`), "clutter")).toEqual({
      paths: [ARCHIVE],
      trashPaths: [ARCHIVE],
      snapshotIds: [],
    });
  });
});

describe("still_selected", () => {
  const confirmed: CleanRequest = { paths: [SAFARI, MOVIE, GIT, GIT], trashPaths: [MOVIE], snapshotIds: [SNAP_NEW, SNAP_OLD] };
  it.each([
    { name: "nothing changed", selection: sel(SAFARI, MOVIE, GIT, `snapshot://${SNAP_NEW}`, `snapshot://${SNAP_OLD}`), want: confirmed },
    {
      name: "unticked since: left out, a path sent twice with it",
      selection: sel(SAFARI, `snapshot://${SNAP_OLD}`),
      want: { paths: [SAFARI], trashPaths: [], snapshotIds: [SNAP_OLD] },
    },
    {
      name: "ticked since: never added",
      selection: sel(MOVIE, SPOTIFY, ARCHIVE, `snapshot://${SNAP_NEW}`),
      want: { paths: [MOVIE], trashPaths: [MOVIE], snapshotIds: [SNAP_NEW] },
    },
  ])("$name", ({ selection, want }) => {
    expect(still_selected(confirmed, selection)).toEqual(want);
  });
});

describe("the clean's run", () => {
  const confirmed: CleanRequest = { paths: [SAFARI, MOVIE], trashPaths: [MOVIE], snapshotIds: [SNAP_NEW] };

  it.each([
    { name: "from the results: what is still ticked", source: "results" as const, selection: sel(MOVIE), want: { paths: [MOVIE], trashPaths: [MOVIE], snapshotIds: [] } },
    { name: "from Explore Disk: the review's own copy, whatever the results selection", source: "explorer" as const, selection: sel(), want: confirmed },
  ])("request_at_start $name", ({ source, selection, want }) => {
    expect(request_at_start(source, confirmed, selection)).toEqual(want);
  });

  it("clean_files sends the request with the settings as they stand", () => {
    expect(clean_files_args(confirmed, { ignoreSystemWriteFailures: false, keepPaths: [`${H}/Movies`] })).toEqual({
      paths: [SAFARI, MOVIE],
      trashPaths: [MOVIE],
      ignoreSystemWriteFailures: false,
      keepPaths: [`${H}/Movies`],
    });
  });

  const answer = (r: Partial<CleanResult>): CleanResult => ({ success: true, reclaimedBytes: 0, trashedBytes: 0, untouchedPaths: [], errors: [], ...r });
  const inUse = { path: SAFARI, error: "In use" };
  const refused = { path: `snapshot://${SNAP_NEW}`, error: "Deletion cancelled (admin password not provided)" };

  it.each([
    { name: "the clean's errors, then the snapshots'", snapshots: answer({ success: false, errors: [refused] }), errors: [inUse, refused] },
    { name: "a snapshot answer without errors adds none", snapshots: { success: true } as CleanResult, errors: [inUse] },
    { name: "no snapshot answer", snapshots: undefined, errors: [inUse] },
  ])("with_snapshot_errors: $name", ({ snapshots, errors }) => {
    const clean = answer({ reclaimedBytes: 7, errors: [inUse] });
    expect(with_snapshot_errors(clean, snapshots)).toEqual({ ...clean, errors });
    expect(clean.errors).toEqual([inUse]);
  });

  it.each([
    {
      name: "the figures and lists of the answer, with the paths sent",
      result: answer({ reclaimedBytes: 120, trashedBytes: 30, errors: [inUse], untouchedPaths: [MOVIE] }),
      want: { freedBytes: 120, trashedBytes: 30, paths: [SAFARI, MOVIE], trashPaths: [MOVIE], errors: [inUse], untouchedPaths: [MOVIE] },
    },
    {
      name: "missing figures and lists read as 0 and empty",
      result: { success: true } as CleanResult,
      want: { freedBytes: 0, trashedBytes: 0, paths: [SAFARI, MOVIE], trashPaths: [MOVIE], errors: [], untouchedPaths: [] },
    },
    { name: "no success: nothing to record", result: answer({ success: false, reclaimedBytes: 5 }), want: null },
    { name: "no answer at all", result: undefined, want: null },
  ])("clean_record: $name", ({ result, want }) => {
    expect(clean_record(confirmed, result)).toEqual(want);
  });
});

describe("explorer_clean_request", () => {
  const entries: SubItem[] = [
    { name: "big", path: `${H}/big`, size: 900, type: "directory" },
    { name: "a.iso", path: `${H}/a.iso`, size: 100, type: "file" },
    { name: "c", path: `${H}/c`, size: 50, type: "directory" },
  ];
  it.each([
    { picks: sel(`${H}/c`, `${H}/big`), paths: [`${H}/big`, `${H}/c`], total: "950 B" },
    { picks: sel(`${H}/elsewhere`), paths: [], total: "0 B" },
  ])("sends picked entries of the listing, in listing order, all to the Trash ($total)", ({ picks, paths, total }) => {
    expect(explorer_clean_request({ entries, picks })).toEqual({ paths, trashPaths: paths, snapshotIds: [] });
    const review = explorer_review({ entries, picks });
    expect(review.rows.map((r) => r.path)).toEqual(paths);
    expect([review.total, review.cleanLabel, review.cleanEnabled]).toEqual([total, `Clean ${total}`, paths.length > 0]);
  });
});

describe("running_app_names", () => {
  it("names the goal's app findings with a ticked sub-item, in block order, each once", () => {
    const r = fullScanResults();
    r.aiAppJunk.items.push({ ...r.ideJunk.items[0] });
    const adobe = `${H}/Library/Application Support/Adobe/Common/Media Cache Files`;
    const claude = `${H}/Library/Application Support/Claude/Cache`;
    const docker = `${H}/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw`;
    const selection = sel(adobe, claude, VSCODE, `${H}/Library/Caches/pip`, docker);
    expect(running_app_names(r, selection, "cleanup")).toEqual(["VS Code", "Claude", "Adobe Media Cache", "pip Cache"]);
    expect(running_app_names(r, selection, "clutter")).toEqual(["Docker Desktop"]);
    expect(running_app_names(r, selection, "applications")).toEqual([]);
    expect(running_app_names(null, selection, "cleanup")).toEqual([]);
  });
});

describe("results_review", () => {
  it("rows in table order, a row for 0-byte findings, both mode lines, the other-sections note", () => {
    const review = results_review(fullScanResults(), sel(GIT, MOVIE, `snapshot://${SNAP_NEW}`, SAFARI), "clutter");
    expect(review.note).toBe("This cleans the items you checked in Find what is hogging. Items selected in other sections are not affected.");
    expect(review.rows.map((r) => [r.label, r.amount])).toEqual([
      ["Git Dead Refs", "2 items"],
      ["Large & Old Files", "2.4 GB"],
      ["Local Snapshots", "1 snapshot"],
    ]);
    expect([review.deletes, review.trashes, review.total, review.cleanLabel]).toEqual([true, true, "2.4 GB + 1 snapshot", "Clean 2.4 GB"]);
  });

  it.each([
    { name: "only dead refs: a row, the permanent line, Clean enabled", selection: sel(GIT), rows: [["Git Dead Refs", "2 items"]], deletes: true, trashes: false, total: "0 B", label: "Clean Selected", enabled: true },
    { name: "only snapshots", selection: sel(`snapshot://${SNAP_NEW}`, `snapshot://${SNAP_OLD}`), rows: [["Local Snapshots", "2 snapshots"]], deletes: false, trashes: false, total: "2 snapshots", label: "Clean 2 Snapshots", enabled: true },
    { name: "only own files", selection: sel(SETUP), rows: [["Stale Downloads", "38 MB"]], deletes: false, trashes: true, total: "38 MB", label: "Clean 38 MB", enabled: true },
    { name: "nothing of the goal", selection: sel(SAFARI), rows: [], deletes: false, trashes: false, total: "0 B", label: "Clean Selected", enabled: false },
  ])("$name", ({ selection, rows, deletes, trashes, total, label, enabled }) => {
    const review = results_review(fullScanResults(), selection, "clutter");
    expect(review.rows.map((r) => [r.label, r.amount])).toEqual(rows);
    expect([review.deletes, review.trashes, review.total, review.cleanLabel, review.cleanEnabled]).toEqual([deletes, trashes, total, label, enabled]);
  });

  it("totals a folder and a path inside it once; each row keeps its own size", () => {
    const brew = `${H}/Library/Caches/Homebrew`;
    for (const order of [[brew, `${brew}/downloads`], [`${brew}/downloads`, brew]]) {
      const review = results_review(overlappingScanResults(), sel(...order), "cleanup");
      expect(review.rows.map((r) => [r.label, r.amount])).toEqual([
        ["System", "500 MB"],
        ["Developer & IDEs", "450 MB"],
      ]);
      expect([review.total, review.cleanLabel]).toEqual(["500 MB", "Clean 500 MB"]);
      // Rows that add up to more than the Total say why.
      expect(review.overlapNote).toBe("Some of these lie inside others, so the Total counts those bytes once.");
    }
    // Rows that add up to the Total need no word.
    expect(results_review(overlappingScanResults(), sel(`${H}/Library/Caches/Homebrew/downloads`), "cleanup").overlapNote).toBeNull();
    expect(results_review(fullScanResults(), sel(TRASHED, SAFARI), "cleanup").overlapNote).toBeNull();
  });

  it.each([
    { name: "the Trash alone has its own line, not the caches one", selection: sel(TRASHED), emptiesTrash: true, deletes: false },
    { name: "the Trash and a cache: both lines", selection: sel(TRASHED, SAFARI), emptiesTrash: true, deletes: true },
    { name: "a cache alone: the caches line only", selection: sel(SAFARI), emptiesTrash: false, deletes: true },
  ])("mode lines: $name", ({ selection, emptiesTrash, deletes }) => {
    const review = results_review(fullScanResults(), selection, "cleanup");
    expect([review.emptiesTrash, review.deletes, review.trashes]).toEqual([emptiesTrash, deletes, false]);
  });

  // On Linux the cache folder's parts that no reviewed list knows come as an
  // item of their own: deleting them gets its own words, not "rebuilt".
  const OBEXD = `${H}/.cache/obexd`;
  const withUnknownCaches = (): ScanResults => {
    const r = fullScanResults();
    r.systemJunk.items.push({ categoryName: "Other Cache Folders", path: `${H}/.cache`, size: 5e6, subItems: [{ name: "obexd", path: OBEXD, size: 5e6, type: "directory" }], reclaim: "judgment" });
    r.systemJunk.size += 5e6;
    return r;
  };
  it.each([
    { name: "an unknown cache folder alone: its own line only", selection: sel(OBEXD), deletes: false, deletesUnknown: true },
    { name: "an unknown cache folder and a cache: both lines", selection: sel(OBEXD, SAFARI), deletes: true, deletesUnknown: true },
    { name: "a cache alone: no word of unknown folders", selection: sel(SAFARI), deletes: true, deletesUnknown: false },
  ])("mode lines: $name", ({ selection, deletes, deletesUnknown }) => {
    const review = results_review(withUnknownCaches(), selection, "cleanup");
    expect([review.deletes, review.deletesUnknown]).toEqual([deletes, deletesUnknown]);
  });

  it("says nothing of other sections when only this goal has a selection", () => {
    expect(results_review(fullScanResults(), sel(SAFARI), "cleanup").note).toBe("This cleans the items you checked in Free up space now.");
  });
});

describe("clean_progress_percent", () => {
  it.each([
    [0, 0, 100], // only snapshots: no path is counted, the bar is full
    [0, 4, 0],
    [1, 4, 25],
    [5, 4, 100], // an event ahead of the count never overfills it
  ])("%i of %i is %i %%", (current, total, percent) => {
    expect(clean_progress_percent(current, total)).toBe(percent);
  });
});

describe("trim_after_clean", () => {
  const clean = (request: Partial<CleanRequest>, outcome: { errors?: { path: string; error: string }[]; untouchedPaths?: string[] } = {}) => {
    const results = fullScanResults();
    deepFreeze(results);
    const request_: CleanRequest = { paths: [], trashPaths: [], snapshotIds: [], ...request };
    const selection = new Set([SAFARI, SPOTIFY, LOGS, NPM, MOVIE, ARCHIVE, GIT, LLAMA, ...REPORT.slice(1), `snapshot://${SNAP_NEW}`]);
    return { before: fullScanResults(), ...trim_after_clean(results, selection, request_, { errors: outcome.errors ?? [], untouchedPaths: outcome.untouchedPaths ?? [] }) };
  };

  it("a stop after a failure: the failed and untouched paths stay listed and ticked, the rest before it go", () => {
    const { results, selection, before } = clean(
      { paths: [SAFARI, SPOTIFY, LOGS, NPM] },
      { errors: [{ path: SPOTIFY, error: "In use" }, { path: "", error: "Stopped after the first failure, so 2 remaining items were not touched." }], untouchedPaths: [LOGS, NPM] },
    );
    expect(results.systemJunk!.items[0].subItems.map((s) => s.path)).toEqual([SPOTIFY]);
    expect(results.systemJunk!.items[0].size).toBe(80_000_000);
    expect(results.systemJunk!.size).toBe(before.systemJunk.size - 120_000_000);
    expect(results.systemJunk!.items[1]).toEqual(before.systemJunk.items[1]);
    expect(results.developerJunk).toEqual(before.developerJunk);
    expect(selection.has(SAFARI)).toBe(false);
    expect([SPOTIFY, LOGS, NPM, MOVIE].every((p) => selection.has(p))).toBe(true);
  });

  it("a vanished path counts as cleaned; an emptied finding goes, a repository without refs stays with its size", () => {
    const { results, selection } = clean({ paths: [NPM, GIT, GIT] });
    expect(results.developerJunk).toEqual({ size: 0, items: [] });
    expect(results.gitRefs!.items).toEqual([expect.objectContaining({ categoryName: "tolva — 2 dead refs", size: 56_000_000, subItems: [] })]);
    expect(results.gitRefs!.size).toBe(56_000_000);
    expect(selection.has(NPM) || selection.has(GIT)).toBe(false);
  });

  it("duplicate sets of fewer than two copies go; the others are summed again", () => {
    const { results, selection } = clean({ paths: [LLAMA, REPORT[1]], trashPaths: [LLAMA, REPORT[1]] });
    expect(results.duplicates!.items.map((s) => [s.categoryName, s.subItems.length, s.size])).toEqual([["report.pdf — 3 copies", 2, 2_000_000]]);
    expect(results.duplicates!.size).toBe(2_000_000);
    expect(selection.has(REPORT[2])).toBe(true);
    expect(selection.has(REPORT[1]) || selection.has(LLAMA)).toBe(false);
  });

  it("files and snapshots: cleaned ones dropped, a snapshot left by the admin prompt stays, the snapshot block size untouched", () => {
    const { results, selection, before } = clean(
      { paths: [MOVIE], trashPaths: [MOVIE], snapshotIds: [SNAP_NEW, SNAP_OLD] },
      { errors: [{ path: `snapshot://${SNAP_NEW}`, error: "Deletion cancelled (admin password not provided)" }] },
    );
    expect(results.largeFiles).toEqual({ size: 0, items: [] });
    expect(results.oldFiles).toEqual(before.oldFiles);
    expect(results.snapshots!.items.map((s) => s.id)).toEqual([SNAP_NEW]);
    expect(selection.has(`snapshot://${SNAP_NEW}`)).toBe(true);
    expect(selection.has(MOVIE)).toBe(false);
  });

  it("sizes never go below 0, and a restored result missing blocks is no failure", () => {
    const results: PartialScanResults = { systemJunk: { size: 10, items: [{ ...fullScanResults().systemJunk.items[0], size: 5 }] } };
    const out = trim_after_clean(results, sel(SAFARI), { paths: [SAFARI], trashPaths: [], snapshotIds: [] }, { errors: [], untouchedPaths: [] });
    expect(out.results.systemJunk!.size).toBe(0);
    expect(out.results.systemJunk!.items[0]).toMatchObject({ size: 0, subItems: [{ path: SPOTIFY }] });
    expect(Object.keys(out.results)).toEqual(["systemJunk"]);
  });
});

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

describe("cleaned_by", () => {
  const CACHES = `${H}/Library/Caches`;
  const left = (path: string) => ({ path, error: "In use" });
  it.each<[string, string[], { errors?: { path: string; error: string }[]; untouchedPaths?: string[] }, string, boolean]>([
    ["a path sent and not reported", [SAFARI], {}, SAFARI, true],
    ["a path sent and reported failed", [SAFARI], { errors: [left(SAFARI)] }, SAFARI, false],
    ["a path sent and left untouched", [SAFARI], { untouchedPaths: [SAFARI] }, SAFARI, false],
    ["a path sent that holds a failed file is still the one sent", [SAFARI], { errors: [left(`${SAFARI}/Cache.db`)] }, SAFARI, true],
    ["a path not sent", [SPOTIFY], {}, SAFARI, false],
    ["a path inside a folder removed", [CACHES], {}, SAFARI, true],
    ["a path inside a folder named with a trailing slash", [`${CACHES}/`], {}, SAFARI, true],
    ["a path inside a folder that failed", [CACHES], { errors: [left(CACHES)] }, SAFARI, false],
    ["a path inside a folder removed, itself left in place", [CACHES], { errors: [left(SAFARI)] }, SAFARI, false],
    ["a path under one left in place inside the folder removed", [CACHES], { untouchedPaths: [SAFARI] }, `${SAFARI}/Cache.db`, false],
    ["a path holding one left in place", [CACHES], { errors: [left(`${SAFARI}/Cache.db`)] }, SAFARI, false],
    ["a sibling whose name only begins like the folder removed", [`${CACHES}/com.apple`], {}, SAFARI, false],
    ["the folder above the one removed", [SAFARI], {}, CACHES, false],
    ["an item path is never inside a folder", [H], {}, SIM, false],
  ])("%s", (_name, paths, outcome, path, cleaned) => {
    const is = cleaned_by({ paths, trashPaths: [], snapshotIds: [] }, { errors: outcome.errors ?? [], untouchedPaths: outcome.untouchedPaths ?? [] });
    expect(is(path)).toBe(cleaned);
  });
});
