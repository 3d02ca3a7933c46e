// The results screen's rules: the rows of a goal, the filter chips, the rows
// a filter and the search leave, the toolbar's bulk button, the notes under
// the list and the footer's figures. Everything is recomputed from the scan's
// results, the selection and the keep list on every draw; nothing is stored.
import { GoalTable, category_by_key, type Goal, type UiCategory } from "./categories";
import { category_is_visible, snapshot_path } from "./figures";
import { count_text, formatBytes } from "./format";
import { keep_matcher, kept_reason, type KeepMatch } from "./keep";
import { bytes_once, path_index, type Sized } from "./once";
import type { CategoryItem, LargeFileItem, PartialScanResults, ResultKey, SnapshotItem } from "./types";

export type RowKind = "file" | "snapshot" | "category";

interface RowBase {
  groupKey: string;
  group: UiCategory;
  size: number;
  name: string;
  path: string;
  /** What the row's box ticks: never a report-only finding's, never a path the keep list covers. */
  paths: string[];
  /** The row's paths that the keep list covers, with how; the core would skip them. */
  kept: Map<string, KeepMatch>;
  /** The row's position in the goal's list, from 0. */
  id: number;
}

export type ResultRow =
  | (RowBase & { kind: "category"; item: CategoryItem })
  | (RowBase & { kind: "file"; item: LargeFileItem })
  | (RowBase & { kind: "snapshot"; item: SnapshotItem });

export type SelectState = "none" | "some" | "all";

export interface FilterChip {
  key: string;
  label: string;
  dot: string;
  amount: string;
  selectState: SelectState;
  canSelectAll: boolean;
}

export interface Stats {
  total: number;
  selected: number;
  /** Selectable paths, in source order. */
  paths: string[];
  /** Entries the category lists, kept ones included. */
  count: number;
  /** The selected paths that `selected` adds, with their sizes, for totals that count each path once. */
  picked: Sized[];
}

export type Selection = ReadonlySet<string>;
export type KeepList = readonly string[];

const FILE_SOURCES: readonly ResultKey[] = ["largeFiles", "oldFiles"];

export function goal_record(goalKey: string): Goal | undefined {
  return GoalTable.find((g) => g.key === goalKey);
}

/** An "{n} item" / "{n} items" count. */
export function items_text(n: number): string {
  return count_text(n, "item");
}

type AnyItem = CategoryItem | LargeFileItem | SnapshotItem;

/** The records a category lists, before the goal's own sort. */
export function category_items(results: PartialScanResults | null | undefined, key: string): AnyItem[] {
  if (!results) return [];
  if (key === "largeFiles") return [...(results.largeFiles?.items ?? []), ...(results.oldFiles?.items ?? [])];
  if (key === "snapshots") return [...(results.snapshots?.items ?? [])];
  const category = category_by_key(key);
  if (!category) return [];
  const items: CategoryItem[] = [];
  for (const source of category.sources) {
    const block = results[source as ResultKey] as { items?: CategoryItem[] } | undefined;
    items.push(...(block?.items ?? []));
  }
  return items.sort((a, b) => (b.size ?? 0) - (a.size ?? 0));
}

/** The selectable paths of a finding: its sub-items', but never a duplicate set's first copy or a report-only finding's. */
function finding_paths(item: CategoryItem, isDuplicates: boolean): string[] {
  if (item.reclaim === "reportOnly" || !Array.isArray(item.subItems)) return [];
  const subs = isDuplicates ? item.subItems.slice(1) : item.subItems;
  return subs.map((s) => s.path);
}

function split_kept(all: string[], match: (p: string) => KeepMatch): { paths: string[]; kept: Map<string, KeepMatch> } {
  const kept = new Map<string, KeepMatch>();
  const paths: string[] = [];
  for (const p of all) {
    const m = match(p);
    if (m) kept.set(p, m);
    else paths.push(p);
  }
  return { paths, kept };
}

/** The rows of a goal, largest first; equal sizes keep the goal's category order, then the core's order. */
export function build_result_rows(results: PartialScanResults | null | undefined, goalKey: string, keepPaths: KeepList = []): ResultRow[] {
  const goal = goal_record(goalKey);
  if (!results || !goal) return [];
  const match = keep_matcher(keepPaths);
  const rows: ResultRow[] = [];
  for (const key of goal.groups) {
    const group = category_by_key(key);
    if (!group || !category_is_visible(group, results)) continue;
    for (const record of category_items(results, key)) {
      if (key === "largeFiles") {
        const item = record as LargeFileItem;
        rows.push({ kind: "file", item, groupKey: key, group, size: item.size ?? 0, name: item.name, path: item.path, ...split_kept([item.path], match), id: 0 });
      } else if (key === "snapshots") {
        const item = record as SnapshotItem;
        rows.push({ kind: "snapshot", item, groupKey: key, group, size: 0, name: item.name, path: "", paths: [snapshot_path(item.id)], kept: new Map(), id: 0 });
      } else {
        const item = record as CategoryItem;
        const all = finding_paths(item, key === "duplicates");
        // Shown beside the sub-items too: the first copy of a duplicate set included.
        const kept = split_kept(all, match);
        for (const s of item.subItems ?? []) {
          const m = match(s.path);
          if (m) kept.kept.set(s.path, m);
        }
        rows.push({ kind: "category", item, groupKey: key, group, size: item.size ?? 0, name: item.categoryName, path: item.path ?? "", ...kept, id: 0 });
      }
    }
  }
  rows.sort((a, b) => b.size - a.size);
  rows.forEach((r, i) => (r.id = i));
  return rows;
}

/** Total, selected bytes and selectable paths of one block of the results. */
export function source_stats(results: PartialScanResults | null | undefined, key: string, selection: Selection, keepPaths: KeepList = []): Stats {
  const stats: Stats = { total: 0, selected: 0, paths: [], count: 0, picked: [] };
  const block = results?.[key as ResultKey] as { size?: number; items?: unknown[] } | undefined;
  if (!block) return stats;
  stats.total = block.size ?? 0;
  const items = block.items ?? [];
  if (key === "snapshots") {
    for (const s of items as SnapshotItem[]) stats.paths.push(snapshot_path(s.id));
    stats.count = stats.paths.length;
    return stats;
  }
  const match = keep_matcher(keepPaths);
  const pick = (path: string, size: number) => {
    stats.selected += size ?? 0;
    stats.picked.push({ path, size: size ?? 0 });
  };
  const take = (path: string, size: number) => {
    stats.count++;
    if (match(path)) return;
    stats.paths.push(path);
    if (selection.has(path)) pick(path, size);
  };
  if (FILE_SOURCES.includes(key as ResultKey)) {
    for (const f of items as LargeFileItem[]) take(f.path, f.size);
    return stats;
  }
  for (const item of items as CategoryItem[]) {
    if (item.reclaim === "reportOnly" || !Array.isArray(item.subItems)) continue;
    item.subItems.forEach((s, i) => {
      if (key === "duplicates" && i === 0) {
        // The copy kept by default: not offered, but counted when ticked by hand.
        if (selection.has(s.path) && !match(s.path)) pick(s.path, s.size);
        return;
      }
      take(s.path, s.size);
    });
  }
  return stats;
}

/** source_stats summed over a category's blocks. */
export function category_stats(results: PartialScanResults | null | undefined, category: UiCategory, selection: Selection, keepPaths: KeepList = []): Stats {
  const sum: Stats = { total: 0, selected: 0, paths: [], count: 0, picked: [] };
  for (const source of category.sources) {
    const s = source_stats(results, source, selection, keepPaths);
    sum.total += s.total;
    sum.selected += s.selected;
    sum.count += s.count;
    sum.paths.push(...s.paths);
    sum.picked.push(...s.picked);
  }
  return sum;
}

export function select_state(paths: readonly string[], selection: Selection): SelectState {
  let n = 0;
  for (const p of paths) if (selection.has(p)) n++;
  if (paths.length === 0 || n === 0) return "none";
  return n === paths.length ? "all" : "some";
}

/** One chip per category of the goal that has a row, in the goal's order. */
export function filter_chips(results: PartialScanResults | null | undefined, goalKey: string, rows: readonly ResultRow[], selection: Selection, keepPaths: KeepList = []): FilterChip[] {
  const goal = goal_record(goalKey);
  if (!goal) return [];
  const withRows = new Set(rows.map((r) => r.groupKey));
  const chips: FilterChip[] = [];
  for (const key of goal.groups) {
    const category = category_by_key(key);
    if (!category || !withRows.has(key)) continue;
    const stats = category_stats(results, category, selection, keepPaths);
    chips.push({
      key,
      label: category.label,
      dot: category.dot,
      amount: category.countOnly || stats.total === 0 ? items_text(stats.count) : formatBytes(stats.total),
      selectState: select_state(stats.paths, selection),
      canSelectAll: key !== "largeFiles",
    });
  }
  return chips;
}

/** What a chip's select button does: every path of the category on, or all off when all are on. */
export function group_selection(results: PartialScanResults | null | undefined, key: string, selection: Selection, keepPaths: KeepList = []): { paths: string[]; on: boolean } {
  const category = category_by_key(key);
  if (!category || key === "largeFiles") return { paths: [], on: false };
  const { paths } = category_stats(results, category, selection, keepPaths);
  return { paths, on: !paths.every((p) => selection.has(p)) };
}

/** What the search compares, per row: its name and its path in lower case. */
export interface SearchIndex {
  names: string[];
  paths: string[];
}

// One index per list of rows, built on the first search over it: a keystroke
// then compares the query with the stored texts instead of lowering every
// row's name and path again.
const indexes = new WeakMap<readonly ResultRow[], SearchIndex>();

export function search_index(rows: readonly ResultRow[]): SearchIndex {
  let index = indexes.get(rows);
  if (!index) {
    index = { names: rows.map((r) => r.name.toLowerCase()), paths: rows.map((r) => r.path.toLowerCase()) };
    indexes.set(rows, index);
  }
  return index;
}

/** The rows the chips that are on and the search leave. */
export function shown_rows(rows: readonly ResultRow[], chips: readonly FilterChip[], activeFilters: ReadonlySet<string>, query: string): ResultRow[] {
  const on = new Set(chips.filter((c) => activeFilters.has(c.key)).map((c) => c.key));
  const q = query.trim().toLowerCase();
  if (q === "") return on.size === 0 ? [...rows] : rows.filter((r) => on.has(r.groupKey));
  const { names, paths } = search_index(rows);
  const shown: ResultRow[] = [];
  rows.forEach((r, i) => {
    if ((on.size === 0 || on.has(r.groupKey)) && (names[i].includes(q) || paths[i].includes(q))) shown.push(r);
  });
  return shown;
}

/** The toolbar's Select All / Deselect All over the shown rows that are not single files; null when they hold no path. */
export function bulk_action(shown: readonly ResultRow[], selection: Selection): { paths: string[]; label: string; on: boolean } | null {
  const paths: string[] = [];
  let all = true;
  for (const r of shown) {
    if (r.kind === "file") continue;
    for (const p of r.paths) {
      paths.push(p);
      if (all && !selection.has(p)) all = false;
    }
  }
  if (paths.length === 0) return null;
  return { paths, label: all ? "Deselect All" : "Select All", on: !all };
}

export interface BoxState {
  checked: boolean;
  partial: boolean;
  /** Nothing left to tick: unticked whatever the selection says. */
  disabled: boolean;
}

export function box_state(paths: readonly string[], selection: Selection): BoxState {
  if (paths.length === 0) return { checked: false, partial: false, disabled: true };
  const state = select_state(paths, selection);
  return { checked: state === "all", partial: state === "some", disabled: false };
}

export const ListNotes = {
  noMatches: "No matches.",
  check: "Every size can be checked yourself: Check copies the command.",
  ownFiles: "These are your own files, not app junk — review each one before selecting. Nothing is deleted without your confirmation.",
  snapshots:
    "macOS reports snapshot space as \"purgeable\" and thins it automatically when the disk fills up. Deleting a snapshot frees its space immediately but removes that Time Machine restore point.",
  leftovers:
    "Leftover files from uninstalled apps are split into Confirmed (fully safe to remove) and Review (needs manual verification). Confirmed items are pre-selected.",
} as const;

/** The dimmed notes under the list, in their order. */
export function list_notes(shown: readonly ResultRow[]): string[] {
  const notes: string[] = [];
  if (shown.length === 0) notes.push(ListNotes.noMatches);
  if (shown.some((r) => r.kind !== "snapshot")) notes.push(ListNotes.check);
  if (shown.some((r) => r.groupKey === "largeFiles")) notes.push(ListNotes.ownFiles);
  if (shown.some((r) => r.groupKey === "snapshots")) notes.push(ListNotes.snapshots);
  if (shown.some((r) => r.groupKey === "leftovers")) notes.push(ListNotes.leftovers);
  return notes;
}

export interface Footer {
  selectedBytes: number;
  snapshotCount: number;
  /** "1.2 GB", "0 B + 1 snapshot". */
  value: string;
  /** "across 2 categories", or empty. */
  scope: string;
  cleanLabel: string;
  cleanEnabled: boolean;
}

/** The Clean button's label for a goal's selection: its size, else its snapshots, else "Clean Selected". */
export function clean_label(selectedBytes: number, snapshotCount: number): string {
  if (selectedBytes > 0) return `Clean ${formatBytes(selectedBytes)}`;
  return snapshotCount > 0 ? `Clean ${count_text(snapshotCount, "Snapshot")}` : "Clean Selected";
}

/** The footer's figures: what is selected in this goal only, each path counted once. */
export function footer(results: PartialScanResults | null | undefined, goalKey: string, selection: Selection, keepPaths: KeepList = []): Footer {
  const goal = goal_record(goalKey) ?? GoalTable[0];
  const picked: Sized[] = [];
  let snapshotCount = 0;
  let categories = 0;
  let anySelected = false;
  for (const key of goal.groups) {
    const category = category_by_key(key);
    if (!category) continue;
    const stats = category_stats(results, category, selection, keepPaths);
    if (stats.paths.some((p) => selection.has(p))) anySelected = true;
    if (key === "snapshots") {
      snapshotCount = stats.paths.filter((p) => selection.has(p)).length;
      if (snapshotCount > 0) categories++;
    } else {
      picked.push(...stats.picked);
      if (stats.selected > 0) categories++;
    }
  }
  const selectedBytes = bytes_once(picked, results ? path_index(results) : undefined);
  return {
    selectedBytes,
    snapshotCount,
    value: formatBytes(selectedBytes) + (snapshotCount > 0 ? ` + ${count_text(snapshotCount, "snapshot")}` : ""),
    scope: categories === 0 ? "" : `across ${categories} ${categories === 1 ? "category" : "categories"}`,
    cleanLabel: clean_label(selectedBytes, snapshotCount),
    // A tick on 0-byte findings (a repository's dead refs) is a clean too.
    cleanEnabled: selectedBytes > 0 || snapshotCount > 0 || anySelected,
  };
}

/** The age shown on a file row: from the later of its access and change times. */
export function file_age_time(item: LargeFileItem): number {
  return Math.max(item.atime || 0, item.mtime || 0);
}

/** Why a row has nothing left to tick, when the keep list is the reason; empty otherwise. */
export function row_kept_reason(row: ResultRow): string {
  if (row.paths.length > 0 || row.kept.size === 0) return "";
  const first = [...row.kept.values()][0];
  return kept_reason(first);
}
