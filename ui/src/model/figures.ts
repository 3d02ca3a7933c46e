// Figures derived from a scan's result. Results restored from page storage
// may lack blocks or sizes: a missing block counts 0 bytes and 0 items.
import { CategoryTable, CleanupCategories, GoalTable, type CategoryKey, type Goal, type UiCategory } from "./categories";
import { count_text, formatBytes } from "./format";
import { found_counted_twice } from "./once";
import type { CategoryItem, PartialScanResults, ResultKey } from "./types";

export type Results = PartialScanResults | null | undefined;

function block(results: Results, key: ResultKey): { size?: unknown; items?: unknown } | undefined {
  const b = results?.[key] as unknown;
  return typeof b === "object" && b !== null ? (b as { size?: unknown; items?: unknown }) : undefined;
}

export function category_size(category: UiCategory, results: Results): number {
  let total = 0;
  for (const key of category.sources) {
    const size = block(results, key)?.size;
    if (typeof size === "number" && Number.isFinite(size)) total += size;
  }
  return total;
}

export function category_count(category: UiCategory, results: Results): number {
  let total = 0;
  for (const key of category.sources) {
    const items = block(results, key)?.items;
    if (Array.isArray(items)) total += items.length;
  }
  return total;
}

/**
 * For the dashboard: bytes found, or items found for a count-only category.
 * Local snapshots always report 0 bytes, so snapshots that exist count by
 * their number too: they are findings, not "nothing to clean".
 */
export function category_has_findings(category: UiCategory, results: Results): boolean {
  return category_size(category, results) > 0 || (countsItems(category) && category_count(category, results) > 0);
}

function countsItems(category: UiCategory): boolean {
  return category.countOnly === true || category.key === "snapshots";
}

/** A dashboard card's amount: "3 items" for a count-only category, "2 snapshots" for snapshots, else the size. */
export function category_amount_text(category: UiCategory, results: Results): string {
  if (category.countOnly) return count_text(category_count(category, results), "item");
  if (category.key === "snapshots") return count_text(category_count(category, results), "snapshot");
  return formatBytes(category_size(category, results));
}

/** Every category shows, except local snapshots where the scan could not list any. */
export function category_is_visible(category: UiCategory, results: Results): boolean {
  if (category.key !== "snapshots") return true;
  const s = results?.snapshots;
  if (!s) return false;
  return s.supported === true || (Array.isArray(s.items) && s.items.length > 0);
}

export function goal_of_category(key: string): Goal | undefined {
  return GoalTable.find((g) => (g.groups as readonly string[]).includes(key));
}

function category(key: CategoryKey): UiCategory {
  return CategoryTable.find((c) => c.key === key)!;
}

/** The sidebar's figure for a goal; categories counted elsewhere stay out. */
export function goal_total(goal: Goal, results: Results): number {
  if (!results) return 0;
  return total_once(
    goal.groups.map(category).filter((c) => !c.countedElsewhere),
    results,
  );
}

/** The categories' sizes added, less what two of their findings both hold. */
function total_once(categories: readonly UiCategory[], results: Results): number {
  const sum = categories.reduce((n, c) => n + category_size(c, results), 0);
  const twice = results ? found_counted_twice(results, categories.flatMap((c) => c.sources)) : 0;
  return Math.max(0, sum - twice);
}

const cleanupRows = (): UiCategory[] => CategoryTable.filter((c) => CleanupCategories.has(c.key));

const safeRows = (results: Results): UiCategory[] => cleanupRows().filter((c) => category_is_visible(c, results));

export function safe_to_clean_total(results: Results): number {
  return total_once(safeRows(results), results);
}

/**
 * Bytes of the user's own files and leftovers: visible categories outside the
 * safe ones, less what the safe figure already counts (an uninstalled app's
 * cache folder that User Caches holds too).
 */
export function own_files_total(results: Results): number {
  const own = CategoryTable.filter((c) => !CleanupCategories.has(c.key) && !c.countedElsewhere && category_is_visible(c, results));
  const safe = safeRows(results);
  return Math.max(0, total_once([...safe, ...own], results) - total_once(safe, results));
}

/** The safe figure without the Trash: the caches alone. */
export function safe_caches_total(results: Results): number {
  return total_once(safeRows(results).filter((c) => c.key !== "trash"), results);
}

/**
 * The core's name for the parts of the cache folder that no reviewed list
 * knows as caches (on Linux): offered beside User Caches, never ticked, and
 * no app is known to rebuild them.
 */
export const UNKNOWN_CACHES = "Other Cache Folders";

/** Whether an item holds parts of the cache folder not known as caches. */
export function is_unknown_caches(item: Pick<CategoryItem, "categoryName"> | null | undefined): boolean {
  return item?.categoryName === UNKNOWN_CACHES;
}

/** The bytes of the cache folder's parts not known as caches (systemJunk's own item). */
export function unknown_caches_total(results: Results): number {
  const items = block(results, "systemJunk")?.items;
  if (!Array.isArray(items)) return 0;
  return (items as CategoryItem[]).reduce((n, i) => n + (is_unknown_caches(i) && typeof i.size === "number" && i.size > 0 ? i.size : 0), 0);
}

/** The safe categories that found bytes, `except` one of them. */
export function safe_category_count(results: Results, except?: CategoryKey): number {
  return cleanupRows().filter((c) => c.key !== except && category_is_visible(c, results) && category_size(c, results) > 0).length;
}

export interface Segment {
  key: CategoryKey;
  label: string;
  color: string;
  size: number;
  /** Unrounded; the segments' percents add up to 100. */
  percent: number;
}

/** The storage meter's split of the safe-to-clean figure. */
export function safe_clean_segments(results: Results): Segment[] {
  if (!results) return [];
  const sized = cleanupRows()
    .map((c) => ({ key: c.key, label: c.label, color: c.color, size: category_size(c, results) }))
    .filter((s) => s.size > 0);
  const total = sized.reduce((n, s) => n + s.size, 0);
  if (total === 0) return [];
  return sized.map((s) => ({ ...s, percent: (s.size / total) * 100 }));
}

export function is_free_reclaim(item: Pick<CategoryItem, "reclaim"> | null | undefined): boolean {
  return item?.reclaim === "free";
}

/** The copies offered for removal: every copy but the first, which is kept by default. */
export function duplicate_copy_paths(set: Pick<CategoryItem, "subItems">): string[] {
  return set.subItems.slice(1).map((s) => s.path);
}

/** The first duplicate set whose every copy is selected: cleaning it would keep no copy. */
export function fully_selected_duplicate_set(results: Results, selection: ReadonlySet<string>): CategoryItem | undefined {
  const items = results?.duplicates?.items;
  if (!Array.isArray(items)) return undefined;
  return items.find((i) => i.subItems.length > 0 && i.subItems.every((s) => selection.has(s.path)));
}

/** The selection key of a local snapshot. */
export function snapshot_path(id: string): string {
  return `snapshot://${id}`;
}
