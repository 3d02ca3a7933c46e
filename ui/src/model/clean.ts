// The clean's rules: what a clean sends, what the review shows of it, which
// apps to check first, and how the results and the selection look after the
// core has answered. Pure functions over the records; nothing is changed in
// place.
import { AllSources, CategoryTable, FileRowSources, GoalTable, RunningAppSources, TrashSources, category_by_key, type Goal } from "./categories";
import { picked_total } from "./explore";
import { is_unknown_caches, snapshot_path } from "./figures";
import { compare_form } from "./keep";
import { count_text, formatBytes } from "./format";
import type { CleanRecord } from "./history";
import { bytes_once, type Sized } from "./once";
import { category_stats, clean_label, goal_record, items_text, type KeepList, type Selection } from "./results";
import type {
  CategoryData,
  CategoryItem,
  CleanError,
  CleanFilesArgs,
  CleanResult,
  LargeFilesData,
  PartialScanResults,
  ResultKey,
  SnapshotsData,
  SubItem,
} from "./types";

export type CleanSource = "results" | "explorer";

/** What one clean sends: `paths` in request order (a path reached twice is sent twice). */
export interface CleanRequest {
  paths: string[];
  /** The members of `paths` that go to the Trash instead of being deleted. */
  trashPaths: string[];
  /** Local snapshots, by id, for delete_snapshots. */
  snapshotIds: string[];
}

/** The entries Explore Disk hands to the review: its listing and the picked paths. */
export interface ExplorerPicks {
  entries: readonly SubItem[];
  picks: ReadonlySet<string>;
}

/** The goal record of a key; the first goal when the key names none. */
export function clean_goal(goalKey: string): Goal {
  return goal_record(goalKey) ?? GoalTable[0];
}

/** The result keys a goal reaches: its categories in the goal's order, each category's sources in theirs. */
export function goal_sources(goal: Goal): ResultKey[] {
  return goal.groups.flatMap((k) => category_by_key(k)!.sources);
}

/** One path of a request, with the block it came from. */
interface RequestEntry {
  path: string;
  source: ResultKey;
  trash: boolean;
  /** A part of the cache folder not known as a cache. */
  unknown?: boolean;
}

function items_of<T>(block: unknown): T[] {
  const items = (block as { items?: unknown } | undefined)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

function sub_items(item: CategoryItem): SubItem[] {
  return Array.isArray(item?.subItems) ? item.subItems : [];
}

/** The selected paths of a goal's blocks, in request order, snapshots aside. */
function request_entries(results: PartialScanResults | null | undefined, selection: Selection, goal: Goal): RequestEntry[] {
  const out: RequestEntry[] = [];
  if (!results) return out;
  for (const source of goal_sources(goal)) {
    if (source === "snapshots") continue;
    const block = results[source];
    if (!block) continue;
    const trash = TrashSources.has(source);
    const add = (path: string) => out.push({ path, source, trash });
    if (source === "duplicates") {
      for (const set of items_of<CategoryItem>(block)) {
        const copies = sub_items(set);
        // A set whose every copy is ticked is passed over: no request names every copy of a set.
        if (copies.every((c) => selection.has(c.path))) continue;
        for (const c of copies) if (selection.has(c.path)) add(c.path);
      }
    } else if (FileRowSources.has(source)) {
      for (const f of items_of<{ path: string }>(block)) if (selection.has(f.path)) add(f.path);
    } else {
      for (const item of items_of<CategoryItem>(block))
        for (const s of sub_items(item)) if (selection.has(s.path)) out.push({ path: s.path, source, trash, unknown: is_unknown_caches(item) });
    }
  }
  return out;
}

function selected_snapshot_ids(results: PartialScanResults | null | undefined, selection: Selection, goal: Goal): string[] {
  if (!goal_sources(goal).includes("snapshots")) return [];
  return items_of<{ id: string }>(results?.snapshots)
    .map((s) => s.id)
    .filter((id) => selection.has(snapshot_path(id)));
}

/** What a clean from the results sends: only what is selected in the goal's own blocks. */
export function build_clean_request(results: PartialScanResults | null | undefined, selection: Selection, goalKey: string): CleanRequest {
  const goal = clean_goal(goalKey);
  const entries = request_entries(results, selection, goal);
  return {
    paths: entries.map((e) => e.path),
    trashPaths: entries.filter((e) => e.trash).map((e) => e.path),
    snapshotIds: selected_snapshot_ids(results, selection, goal),
  };
}

/**
 * The request the user confirmed in the review, without what has been unticked
 * since (a Keep unticks too): a clean never sends a path the review did not
 * show, whatever was ticked or opened while the running-apps check ran.
 */
export function still_selected(confirmed: CleanRequest, selection: Selection): CleanRequest {
  const on = (p: string) => selection.has(p);
  return {
    paths: confirmed.paths.filter(on),
    trashPaths: confirmed.trashPaths.filter(on),
    snapshotIds: confirmed.snapshotIds.filter((id) => on(snapshot_path(id))),
  };
}

/** The picked entries of the listed folder, in listing order; all go to the Trash. */
export function picked_entries({ entries, picks }: ExplorerPicks): SubItem[] {
  return entries.filter((e) => picks.has(e.path));
}

/** What a clean from Explore Disk sends: the picked entries of the listing, to the Trash. */
export function explorer_clean_request(picked: ExplorerPicks): CleanRequest {
  const paths = picked_entries(picked).map((e) => e.path);
  return { paths, trashPaths: [...paths], snapshotIds: [] };
}

/** The names to ask check_running_apps about: the findings of the goal's app blocks that have a selected sub-item. */
export function running_app_names(results: PartialScanResults | null | undefined, selection: Selection, goalKey: string): string[] {
  const sources = goal_sources(clean_goal(goalKey));
  const names: string[] = [];
  for (const key of RunningAppSources) {
    if (!sources.includes(key)) continue;
    for (const item of items_of<CategoryItem>(results?.[key])) {
      if (sub_items(item).some((s) => selection.has(s.path)) && !names.includes(item.categoryName)) names.push(item.categoryName);
    }
  }
  return names;
}

// --- the review ---

export interface ReviewRow {
  key: string;
  label: string;
  dot: string;
  /** formatBytes of the selected bytes; "{n} items" when they are 0; "{n} snapshots" for snapshots. */
  amount: string;
}

export interface Review {
  note: string;
  /** "Caches are deleted permanently." */
  deletes: boolean;
  /** "Cache folders Tolva does not know are deleted permanently too." */
  deletesUnknown: boolean;
  /** "Files in the Trash are deleted permanently." */
  emptiesTrash: boolean;
  /** "Your own files go to the Trash," */
  trashes: boolean;
  rows: ReviewRow[];
  total: string;
  /** Under the list when its rows add up to more than the Total: some lie inside others. */
  overlapNote: string | null;
  cleanLabel: string;
  /** Something would be sent. */
  cleanEnabled: boolean;
}

export const ReviewTexts = {
  title: "Review what will be removed",
  listLabel: "What will be removed",
  deleteLead: "Caches are deleted permanently.",
  deleteRest: " The apps and tools that made them rebuild them when needed.",
  deleteUnknownLead: "Cache folders Tolva does not know are deleted permanently too.",
  deleteUnknownRest: " No app is known to rebuild them, and some hold what nothing brings back.",
  trashLead: "Your own files go to the Trash,",
  trashRest: " so you can still restore them.",
  emptyTrashLead: "Files in the Trash are deleted permanently.",
  emptyTrashRest: " They cannot be restored afterwards.",
  explorerNote:
    "These were picked by hand while browsing, so each one is listed in full below. Nothing selected elsewhere is affected.",
  overlapNote: "Some of these lie inside others, so the Total counts those bytes once.",
} as const;

/**
 * The review of a clean from the results. A category gets a row when the
 * clean sends any of its paths, so a selection of 0-byte findings (dead refs)
 * is shown, and warned about, like any other.
 */
export function results_review(
  results: PartialScanResults | null | undefined,
  selection: Selection,
  goalKey: string,
  keepPaths: KeepList = [],
): Review {
  const goal = clean_goal(goalKey);
  const entries = request_entries(results, selection, goal);
  const snapshots = selected_snapshot_ids(results, selection, goal).length;
  const sentBy = new Map<ResultKey, number>();
  for (const e of entries) sentBy.set(e.source, (sentBy.get(e.source) ?? 0) + 1);

  // The goal's selected bytes: its category rows' selections (its sources are
  // theirs), a path two rows hold counted once.
  const picked: Sized[] = [];
  const rows: ReviewRow[] = [];
  let rowBytes = 0;
  for (const c of CategoryTable) {
    if (!goal.groups.includes(c.key)) continue;
    if (c.key === "snapshots") {
      if (snapshots > 0) rows.push({ key: c.key, label: c.label, dot: c.dot, amount: count_text(snapshots, "snapshot") });
      continue;
    }
    const stats = category_stats(results, c, selection, keepPaths);
    const selected = stats.selected;
    rowBytes += selected;
    picked.push(...stats.picked);
    const sent = c.sources.reduce((n, s) => n + (sentBy.get(s) ?? 0), 0);
    if (selected > 0) rows.push({ key: c.key, label: c.label, dot: c.dot, amount: formatBytes(selected) });
    else if (sent > 0) rows.push({ key: c.key, label: c.label, dot: c.dot, amount: items_text(sent) });
  }

  const bytes = bytes_once(picked);

  const elsewhere = CategoryTable.some((c) => {
    if (goal.groups.includes(c.key)) return false;
    if (c.key === "snapshots") return items_of<{ id: string }>(results?.snapshots).some((s) => selection.has(snapshot_path(s.id)));
    return category_stats(results, c, selection, keepPaths).paths.some((p) => selection.has(p));
  });

  const totalParts: string[] = [];
  if (bytes > 0 || snapshots === 0) totalParts.push(formatBytes(bytes));
  if (snapshots > 0) totalParts.push(count_text(snapshots, "snapshot"));

  return {
    note: `This cleans the items you checked in ${goal.label}.` + (elsewhere ? " Items selected in other sections are not affected." : ""),
    // What sits in the Trash is no cache: it gets its own line.
    deletes: entries.some((e) => !e.trash && e.source !== "trash" && !e.unknown),
    deletesUnknown: entries.some((e) => e.unknown === true),
    emptiesTrash: entries.some((e) => e.source === "trash"),
    trashes: entries.some((e) => e.trash),
    rows,
    total: totalParts.join(" + "),
    overlapNote: rowBytes > bytes ? ReviewTexts.overlapNote : null,
    cleanLabel: clean_label(bytes, snapshots),
    cleanEnabled: entries.length > 0 || snapshots > 0,
  };
}

export interface ExplorerReview {
  rows: { path: string; size: string }[];
  total: string;
  cleanLabel: string;
  trashes: boolean;
  cleanEnabled: boolean;
}

/** The review of a clean from Explore Disk: each picked entry of the listing in full. */
export function explorer_review(picked: ExplorerPicks): ExplorerReview {
  const entries = picked_entries(picked);
  const total = picked_total(picked.entries, picked.picks);
  return {
    rows: entries.map((e) => ({ path: e.path, size: formatBytes(e.size) })),
    total: formatBytes(total),
    cleanLabel: `Clean ${formatBytes(total)}`,
    trashes: picked.picks.size > 0,
    cleanEnabled: entries.length > 0,
  };
}

// --- the clean's run ---

/**
 * What the clean sends when it starts: Explore Disk's picks as the review
 * showed them (the review's own copy); from the results, the confirmed
 * request less what has been unticked since.
 */
export function request_at_start(source: CleanSource, confirmed: CleanRequest, selection: Selection): CleanRequest {
  return source === "explorer" ? confirmed : still_selected(confirmed, selection);
}

/** The arguments of clean_files: the request under the user's settings as they stand. */
export function clean_files_args(
  request: CleanRequest,
  settings: { ignoreSystemWriteFailures: boolean; keepPaths: string[] },
): CleanFilesArgs {
  return {
    paths: request.paths,
    trashPaths: request.trashPaths,
    ignoreSystemWriteFailures: settings.ignoreSystemWriteFailures,
    keepPaths: settings.keepPaths,
  };
}

/** The clean's answer with the snapshot deletion's errors after its own. */
export function with_snapshot_errors(result: CleanResult, snapshots: CleanResult | null | undefined): CleanResult {
  return { ...result, errors: [...(result.errors ?? []), ...(snapshots?.errors ?? [])] };
}

/**
 * A finished clean as the page keeps it (the summary, the history, the trim),
 * missing figures and lists read as 0 and empty; null when the core did not
 * report success.
 */
export function clean_record(request: CleanRequest, result: CleanResult | null | undefined): CleanRecord | null {
  if (result?.success !== true) return null;
  return {
    freedBytes: result.reclaimedBytes ?? 0,
    trashedBytes: result.trashedBytes ?? 0,
    paths: request.paths,
    trashPaths: request.trashPaths,
    errors: result.errors ?? [],
    untouchedPaths: result.untouchedPaths ?? [],
  };
}

// --- the cleaning screen ---

/** The bar's fill in per cent: the share of paths handled, never above 100; full while no path is counted. */
export function clean_progress_percent(current: number, total: number): number {
  return total > 0 ? Math.min(100, (current / total) * 100) : 100;
}

// --- after the clean ---

/** The core's answer to a clean as the page reads it: missing lists read as empty. */
export interface CleanOutcome {
  errors: readonly CleanError[];
  untouchedPaths: readonly string[];
}

/** A path's compare form and those of the folders above it, nearest first. */
function lineage(path: string): string[] {
  const line: string[] = [];
  for (let p = compare_form(path); p !== ""; p = p.slice(0, Math.max(0, p.lastIndexOf("/")))) line.push(p);
  return line;
}

/**
 * Whether a clean removed a path: sent, and named by no error and no
 * untouched path; or lying inside a folder it removed (a finding inside a
 * folder picked in Explore Disk, a row inside another row) when nothing on
 * its line was left in place: not the path itself, no folder between it and
 * the removed one, nothing inside it.
 */
export function cleaned_by(request: CleanRequest, outcome: CleanOutcome): (path: string) => boolean {
  const removed = new Set([...request.paths, ...request.snapshotIds.map(snapshot_path)]);
  const kept = new Set([...outcome.errors.map((e) => e.path), ...outcome.untouchedPaths]);
  const gone = new Set([...removed].filter((p) => !kept.has(p)).map(compare_form));
  const leftForms = new Set([...kept].map(compare_form));
  // Every path left in place and each folder above it: a path among them holds one.
  const holdsLeft = new Set([...kept].flatMap(lineage));
  return (p) => {
    if (removed.has(p)) return !kept.has(p);
    const line = lineage(p);
    const inside = line.findIndex((a, i) => i > 0 && gone.has(a));
    return inside > 0 && !holdsLeft.has(line[0]) && !line.slice(0, inside).some((a) => leftForms.has(a));
  };
}

const less = (a: number | undefined, b: number | undefined) => Math.max(0, (a ?? 0) - (b ?? 0));

function trim_category(block: CategoryData, isCleaned: (p: string) => boolean): CategoryData {
  let blockSize = block.size ?? 0;
  const items: CategoryItem[] = [];
  for (const item of items_of<CategoryItem>(block)) {
    // The block is the caller's own deep copy: its records are reused, not copied again.
    let next = item;
    if (Array.isArray(item.subItems)) {
      let size = item.size ?? 0;
      const subs: SubItem[] = [];
      for (const s of item.subItems) {
        if (isCleaned(s.path)) {
          size = less(size, s.size);
          blockSize = less(blockSize, s.size);
        } else subs.push(s);
      }
      next = { ...item, size, subItems: subs };
    }
    // An item with a size of its own (a repository's .git) stays without sub-items.
    if ((next.size ?? 0) === 0 && (!Array.isArray(next.subItems) || next.subItems.length === 0)) continue;
    items.push(next);
  }
  return { ...block, size: blockSize, items };
}

function retotal_duplicates(block: CategoryData): CategoryData {
  const items = block.items
    .filter((set) => sub_items(set).length >= 2)
    .map((set) => {
      const sizes = set.subItems.map((s) => s.size ?? 0);
      return { ...set, size: sizes.reduce((n, s) => n + s, 0) - Math.max(...sizes) };
    });
  return { ...block, items, size: items.reduce((n, s) => n + s.size, 0) };
}

/**
 * The results and the selection after a successful clean: every cleaned path
 * is dropped from the results and unticked, the sizes lowered (never below
 * 0), duplicate sets of fewer than two copies dropped and the rest summed
 * again. Failed, skipped and untouched paths stay listed and ticked. The
 * records given are left unchanged.
 */
export function trim_after_clean(
  results: PartialScanResults,
  selection: Selection,
  request: CleanRequest,
  outcome: CleanOutcome,
): { results: PartialScanResults; selection: Set<string> } {
  const isCleaned = cleaned_by(request, outcome);
  const next: PartialScanResults = structuredClone(results);
  for (const key of AllSources) {
    const block = next[key];
    if (!block) continue;
    if (key === "snapshots") {
      const b = block as SnapshotsData;
      next.snapshots = { ...b, items: items_of<SnapshotsData["items"][number]>(b).filter((s) => !isCleaned(snapshot_path(s.id))) };
    } else if (FileRowSources.has(key)) {
      const b = block as LargeFilesData;
      let size = b.size ?? 0;
      const items = items_of<LargeFilesData["items"][number]>(b).filter((f) => {
        if (!isCleaned(f.path)) return true;
        size = less(size, f.size);
        return false;
      });
      (next as Record<string, unknown>)[key] = { ...b, size, items };
    } else {
      let b = trim_category(block as CategoryData, isCleaned);
      if (key === "duplicates") b = retotal_duplicates(b);
      (next as Record<string, unknown>)[key] = b;
    }
  }
  return { results: next, selection: new Set([...selection].filter((p) => !isCleaned(p))) };
}

/** The empty answer of a clean that sent no path. */
export function empty_clean_result(): CleanResult {
  return { success: true, reclaimedBytes: 0, trashedBytes: 0, untouchedPaths: [], errors: [] };
}
