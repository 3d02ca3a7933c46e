// What the success screen says about the last clean: the amount and its
// title, the free-space bar, the Trash box and the items left in place.
import { formatBytes } from "./format";
import type { CleanError } from "./types";

export interface CleanSummary {
  amount: string;
  title: string;
  /** Null when the bar is not shown. */
  disk: { beforePercent: number; gainPercent: number; before: string; after: string } | null;
  /** Null while nothing sits in the Trash from this clean. */
  trash: { bytes: string | null } | null;
}

// The line under the amount names the machine, so it is the platform's own
// (successFreed, successTrashed).
export interface SuccessTitles {
  freed: string;
  trashed: string;
}

export const SuccessTexts = {
  trashBoth: " of your own files went to the Trash, so you can still restore them. ",
  trashOnly: "Your files are in the Trash, so you can still restore them. ",
  trashLater: "That space comes back once the Trash is emptied.",
  emptyTrash: "Empty Trash now",
  emptying: "Emptying…",
} as const;

export function clean_summary(
  freedBytes: number,
  trashedBytes: number,
  freeBefore: number,
  disk: { total: number; free: number },
  titles: SuccessTitles,
): CleanSummary {
  const showFreed = freedBytes > 0 || trashedBytes === 0;
  const gain = disk.total > 0 && freeBefore > 0 && disk.free > freeBefore;
  return {
    amount: formatBytes(showFreed ? freedBytes : trashedBytes),
    title: showFreed ? titles.freed : titles.trashed,
    disk: gain
      ? {
          beforePercent: (freeBefore / disk.total) * 100,
          gainPercent: ((disk.free - freeBefore) / disk.total) * 100,
          before: formatBytes(freeBefore),
          after: formatBytes(disk.free),
        }
      : null,
    trash: trashedBytes > 0 ? { bytes: freedBytes > 0 ? formatBytes(trashedBytes) : null } : null,
  };
}

export const SHOWN_ERRORS = 6;

export interface LeftInPlace {
  heading: string;
  /** The entries shown: the first SHOWN_ERRORS, or all when `all` is asked. */
  entries: { name: string; path: string; error: string }[];
  /** How many more there are beyond those shown. */
  more: number;
}

/** The last component after the last "/" or "\"; empty for an empty path. */
export function path_name(path: string): string {
  return path.split(/[/\\]/).pop() ?? "";
}

export function left_in_place(errors: readonly CleanError[], all = false): LeftInPlace | null {
  if (errors.length === 0) return null;
  const shown = all ? errors : errors.slice(0, SHOWN_ERRORS);
  return {
    heading: errors.length === 1 ? "1 item was left in place:" : `${errors.length} items were left in place:`,
    entries: shown.map((e) => ({ name: path_name(e.path ?? ""), path: e.path ?? "", error: e.error ?? "" })),
    more: errors.length - shown.length,
  };
}
