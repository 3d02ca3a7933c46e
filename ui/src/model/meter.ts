// The storage meter in the page header: the disk before a scan, the
// safe-to-clean split after one. Free space is always the core's `free`;
// space the system can purge by itself is shown on its own line, never added.
import { safe_clean_segments, safe_to_clean_total, type Results } from "./figures";
import { formatBytes } from "./format";
import type { DiskStatus } from "./types";

/** The purgeable line shows from one gibibyte up (every size on screen is decimal). */
export const PURGEABLE_THRESHOLD = 1024 ** 3;

export interface MeterSegment {
  key: string;
  /** Percent of the bar, unrounded. */
  width: number;
  /** Inline background; absent for the used segment, which the stylesheet colours. */
  background?: string;
  title: string;
  used: boolean;
}

export interface MeterFigures {
  tooltip: string;
  freeLabel: string;
  totalLabel: string;
  /** The bar's accessible name. */
  barName: string;
  segments: MeterSegment[];
  /** "+3.2 GB macOS can free on its own", or null below the threshold. */
  purgeable: string | null;
}

/** A whole-number percent, an exact half rounding up. */
export function whole_percent(p: number): number {
  return Math.floor(p + 0.5);
}

export function storage_meter(disk: Partial<DiskStatus>, results: Results): MeterFigures {
  const total = num(disk.total);
  const free = num(disk.free);
  const used = num(disk.used);
  const pUsed = total > 0 ? (used / total) * 100 : 0;
  const pFree = total > 0 ? (free / total) * 100 : 0;
  const usedPct = whole_percent(pUsed);

  const purgeable = typeof disk.purgeable === "number" && disk.purgeable >= PURGEABLE_THRESHOLD
    ? `+${formatBytes(disk.purgeable)} macOS can free on its own`
    : null;
  const tooltip = `${formatBytes(used)} of ${formatBytes(total)} used · ${formatBytes(free)} free`;

  if (!results) {
    return {
      tooltip,
      freeLabel: `${formatBytes(free)} free`,
      totalLabel: `${usedPct}% of ${formatBytes(total)}`,
      barName: `Disk ${usedPct}% used`,
      segments: [
        { key: "used", width: pUsed, title: `Used: ${formatBytes(used)}`, used: true },
        { key: "free", width: pFree, background: "var(--storage-bar-free)", title: `Free: ${formatBytes(free)}`, used: false },
      ],
      purgeable,
    };
  }
  return {
    tooltip,
    freeLabel: `${formatBytes(safe_to_clean_total(results))} safe to clean`,
    totalLabel: `${formatBytes(free)} free`,
    barName: "Safe-to-clean space by category",
    segments: safe_clean_segments(results).map((s) => ({
      key: s.key,
      width: s.percent,
      background: s.color,
      title: `${s.label}: ${formatBytes(s.size)}`,
      used: false,
    })),
    purgeable,
  };
}

function num(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0;
}
