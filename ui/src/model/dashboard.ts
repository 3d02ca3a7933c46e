// The dashboard's texts and cards: the scan hero's two faces, one card per
// category with findings, and the line naming what was checked and empty.
import { CategoryTable, CleanupCategories, type UiCategory } from "./categories";
import {
  category_amount_text,
  category_has_findings,
  category_is_visible,
  category_size,
  own_files_total,
  safe_caches_total,
  safe_category_count,
  safe_to_clean_total,
  unknown_caches_total,
  type Results,
} from "./figures";
import { formatBytes } from "./format";

export interface HeroTexts {
  title: string;
  sub: string;
  /** The amount of the "Plus … of your own files worth a look." sentence, or null when there is none. */
  ownFiles: string | null;
  /** Why the safe categories' cards add up to more than the title, when they do. */
  overlap: string | null;
}

export const HERO_OVERLAP = "Some of the findings below lie inside others, so this figure counts those bytes once.";

/** After the bytes of the cache folder's parts not known as caches. */
export const UNKNOWN_HERO =
  "lies in cache folders Tolva does not know: no app is known to rebuild them, so they are not ticked for you.";

export const PLUS_BEFORE = " Plus ";
export const PLUS_AFTER = " of your own files worth a look.";

const categories = (n: number) => `${n} ${n === 1 ? "category" : "categories"}`;

export function hero_texts(results: Results): HeroTexts {
  if (!results) {
    return {
      title: "Reclaim your disk space",
      sub: "Run a smart scan to surface caches, logs, and leftover files that are safe to remove.",
      ownFiles: null,
      overlap: null,
    };
  }
  const total = safe_to_clean_total(results);
  const own = own_files_total(results);
  const ownFiles = own > 0 ? formatBytes(own) : null;
  const title = `${formatBytes(total)} safe to clean`;
  const cards = CategoryTable.filter((c) => CleanupCategories.has(c.key) && category_is_visible(c, results));
  const overlap = cards.reduce((n, c) => n + category_size(c, results), 0) > total ? HERO_OVERLAP : null;
  // What sits in the Trash is the user's own files, deleted for good, not
  // caches that come back: with any of it in the figure, the Trash is named
  // apart with its share, as the review names it.
  // The cache folder's parts that no app is known to rebuild are named
  // apart: "rebuild on their own" holds only for the rest.
  const unknown = unknown_caches_total(results);
  const caches = safe_caches_total(results);
  const trash = total - caches;
  if (trash <= 0) {
    const sub = `Caches your apps and tools rebuild on their own, across ${categories(safe_category_count(results))}.`;
    return { title, sub: unknown > 0 ? `${sub} ${formatBytes(unknown)} of it ${UNKNOWN_HERO}` : sub, ownFiles, overlap };
  }
  const inTrash = `${formatBytes(trash)} of files in the Trash, which are deleted permanently.`;
  const n = safe_category_count(results, "trash");
  const known = `${formatBytes(Math.max(0, caches - unknown))} of caches your apps and tools rebuild on their own, across ${categories(n)}, `;
  return {
    title,
    sub: n === 0 ? inTrash : known + (unknown > 0 ? `${formatBytes(unknown)} of cache folders Tolva does not know, ` : "") + `and ${inTrash}`,
    ownFiles,
    overlap,
  };
}

export interface DashboardCard {
  category: UiCategory;
  /** "Ready" before a scan. */
  amount: string;
  /** The "Review" badge: the user's own files or leftovers, after a scan. */
  review: boolean;
}

export const REVIEW_BADGE_TOOLTIP = "Your own files: review before removing";

export function dashboard_cards(results: Results): DashboardCard[] {
  return CategoryTable.filter((c) => category_is_visible(c, results) && (!results || category_has_findings(c, results))).map(
    (c) => ({
      category: c,
      amount: results ? category_amount_text(c, results) : "Ready",
      review: !!results && !CleanupCategories.has(c.key),
    }),
  );
}

export interface AllClear {
  text: string;
  /** Every such category, for the tooltip. */
  tooltip: string;
}

/** "Also checked, nothing to clean: …", after a scan, when a visible category found nothing. */
export function all_clear(results: Results): AllClear | null {
  if (!results) return null;
  const empty = CategoryTable.filter((c) => category_is_visible(c, results) && !category_has_findings(c, results)).map(
    (c) => c.label,
  );
  if (empty.length === 0) return null;
  const more = empty.length - 3;
  return {
    text: `Also checked, nothing to clean: ${empty.slice(0, 3).join(", ")}${more > 0 ? ` and ${more} more` : ""}`,
    tooltip: empty.join(", "),
  };
}
