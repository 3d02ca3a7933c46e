// The history of cleans kept in "tolvaCleanHistory": one entry per
// successful clean, newest first, so the user can always see which files each
// clean removed.
import type { CleanError } from "./types";

export interface CleanHistoryItem {
  path: string;
  mode: "trash" | "deleted";
}

export interface CleanHistoryEntry {
  /** ISO-8601 in UTC with milliseconds: "2026-12-01T09:30:00.000Z". */
  at: string;
  freedBytes: number;
  trashedBytes: number;
  /** The removed paths, in request order, at most HISTORY_ITEMS. */
  items: CleanHistoryItem[];
  /** Distinct paths the clean left in place. */
  failed: number;
}

export const HISTORY_ENTRIES = 20;
export const HISTORY_ITEMS = 500;

export interface CleanRecord {
  freedBytes: number;
  trashedBytes: number;
  /** The paths sent, in request order. */
  paths: readonly string[];
  trashPaths: readonly string[];
  /** The clean's errors, then those of the snapshot deletion. */
  errors: readonly CleanError[];
  untouchedPaths: readonly string[];
}

/** The stored history as a list: anything that is not one reads as empty. */
export function history_list(stored: unknown): unknown[] {
  return Array.isArray(stored) ? stored : [];
}

/**
 * The history with a new entry in front, cut to HISTORY_ENTRIES. Older
 * entries are kept as they are. The stop notice names no path, so it adds
 * nothing to `failed`.
 */
export function record_clean(history: unknown, record: CleanRecord, now: Date): unknown[] {
  const failedSet = new Set([...record.errors.map((e) => e.path), ...record.untouchedPaths].filter((p) => p !== ""));
  const trash = new Set(record.trashPaths);
  const items: CleanHistoryItem[] = [];
  for (const path of record.paths) {
    if (items.length === HISTORY_ITEMS) break;
    if (failedSet.has(path)) continue;
    items.push({ path, mode: trash.has(path) ? "trash" : "deleted" });
  }
  const entry: CleanHistoryEntry = {
    at: now.toISOString(),
    freedBytes: record.freedBytes,
    trashedBytes: record.trashedBytes,
    items,
    failed: failedSet.size,
  };
  return [entry, ...history_list(history)].slice(0, HISTORY_ENTRIES);
}
