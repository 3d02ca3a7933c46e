// The rules of Explore Disk: the breadcrumb, the Up target, the bars, the
// keep marks and the picks' total.
import { formatBytes } from "./format";
import { keep_matcher } from "./keep";
import type { SubItem } from "./types";

export interface Crumb {
  label: string;
  path: string;
}

/** "/Users/ann" gives Users → /Users, ann → /Users/ann; a relative path keeps no leading slash. */
export function breadcrumb_segments(path: string): Crumb[] {
  if (path === "") return [];
  let prefix: string | null = path.startsWith("/") ? "" : null;
  const crumbs: Crumb[] = [];
  for (const part of path.split("/")) {
    if (part === "") continue;
    prefix = prefix === null ? part : `${prefix}/${part}`;
    crumbs.push({ label: part, path: prefix });
  }
  return crumbs;
}

/** The folder above: the path up to its last "/", or "/" when that is empty. */
export function up_target(path: string): string {
  const cut = path.lastIndexOf("/");
  const up = cut < 0 ? "" : path.slice(0, cut);
  return up === "" ? "/" : up;
}

/** Each entry's bar width in per cent: the first entry is full, none is under 2. */
export function bar_widths(entries: readonly Pick<SubItem, "size">[]): number[] {
  const first = entries[0]?.size ?? 0;
  const scale = typeof first === "number" && first > 0 ? first : 1;
  return entries.map((e) => Math.max(2, ((e.size ?? 0) / scale) * 100));
}

/** The path is on the keep list: it equals an entry or lies under one. */
export function is_kept(path: string, keepPaths: readonly string[]): boolean {
  return keep_matcher(keepPaths)(path) === "kept";
}

/** The picks without the path and everything under it (after Keep). */
export function picks_without(picks: ReadonlySet<string>, path: string): Set<string> {
  const match = keep_matcher([path]);
  return new Set([...picks].filter((p) => match(p) !== "kept"));
}

/** The sum of the sizes of the picked rows of the listing shown. */
export function picked_total(entries: readonly SubItem[], picks: ReadonlySet<string>): number {
  return entries.reduce((n, e) => (picks.has(e.path) ? n + (e.size ?? 0) : n), 0);
}

/** The footer's line: "2 selected · 1.5 GB". */
export function footer_text(entries: readonly SubItem[], picks: ReadonlySet<string>): string {
  return `${picks.size} selected · ${formatBytes(picked_total(entries, picks))}`;
}

/** The message of a failed listing: the core's text, else a plain sentence. */
export function listing_error(error: unknown): string {
  return typeof error === "string" ? error : "Could not read that folder.";
}

export const EXPLORE_CLOCK_MS = 250;
/** After this many seconds the panel explains that a first listing can take a while. */
export const EXPLORE_SLOW_S = 20;
