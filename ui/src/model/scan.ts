// Rules of a scan run: the disk picker, the step counter and progress line of
// the scanning screen, and what a finished scan preselects.
import { AllSources, ScanSteps } from "./categories";
import { is_free_reclaim, type Results } from "./figures";
import { formatBytes } from "./format";
import type { CategoryItem, VolumeInfo } from "./types";

/**
 * The preselection after a scan: every sub-item of a "free" item in every
 * goal, and the confirmed sub-items of App Leftovers. Large and old files and
 * snapshots carry no reclaim and are never preselected.
 */
export function default_selection(results: Results): Set<string> {
  const out = new Set<string>();
  if (!results) return out;
  for (const key of AllSources) {
    for (const item of itemsOf(results, key)) {
      if (is_free_reclaim(item) && Array.isArray(item.subItems)) for (const s of item.subItems) out.add(s.path);
    }
  }
  for (const item of itemsOf(results, "appLeftovers")) {
    if (!Array.isArray(item.subItems)) continue;
    for (const s of item.subItems) if (s.confidence === "confirmed") out.add(s.path);
  }
  return out;
}

function itemsOf(results: NonNullable<Results>, key: string): CategoryItem[] {
  const items = (results as Record<string, { items?: unknown } | undefined>)[key]?.items;
  return Array.isArray(items) ? (items as CategoryItem[]) : [];
}

/** The furthest step seen: a text not in the list, or one that comes back late, never moves it back. */
export function next_scan_step(step: number, text: unknown): number {
  const i = typeof text === "string" ? ScanSteps.indexOf(text) : -1;
  return i >= 0 ? Math.max(step, i) : step;
}

export interface ScanProgress {
  /** 0 to 100, whole. */
  percent: number;
  /** The bar's fill, never narrower than 3 %. */
  fill: number;
  /** "Step 3 of 23 · 1.2 GB checked" */
  meta: string;
}

export function scan_progress(step: number, scanSnapshots: boolean, bytes: number): ScanProgress {
  const steps = scanSnapshots ? ScanSteps.length : ScanSteps.length - 1;
  const t = Math.max(0, Math.min(step, steps - 1));
  const percent = Math.floor((t * 100) / steps + 0.5);
  return { percent, fill: Math.max(percent, 3), meta: `Step ${t + 1} of ${steps} · ${formatBytes(bytes)} checked` };
}

/** The picker is offered only when a disk besides the startup disk can be chosen. */
export function needs_volume_picker(volumes: readonly VolumeInfo[] | null | undefined): boolean {
  return Array.isArray(volumes) && volumes.length > 1 && volumes.some((v) => !v.isStartup);
}

/** The disks ticked when the picker opens: those chosen before, never the startup disk. */
export function initial_volume_selection(volumes: readonly VolumeInfo[]): Set<string> {
  return new Set(volumes.filter((v) => !v.isStartup && v.selected).map((v) => v.path));
}

export function toggle_volume_path(selected: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(selected);
  if (next.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

export interface VolumeRow {
  path: string;
  name: string;
  checked: boolean;
  locked: boolean;
  meta: string;
  /** "120 GB free", or empty when the size is unknown. */
  free: string;
}

/** `systemDiskMeta`: the platform's line for the disk that is always scanned. */
export function volume_rows(
  volumes: readonly VolumeInfo[],
  selected: ReadonlySet<string>,
  systemDiskMeta: string,
): VolumeRow[] {
  return volumes.map((v) => ({
    path: v.path,
    name: v.name,
    checked: v.isStartup || selected.has(v.path),
    locked: v.isStartup,
    meta: v.isStartup ? systemDiskMeta : `${v.isExternal ? "External" : "Internal"} — ${v.path}`,
    free: v.total > 0 ? `${formatBytes(v.free)} free` : "",
  }));
}

/** The paths sent to the core: the ticked disks in list order, never the startup disk. */
export function volume_paths_to_send(volumes: readonly VolumeInfo[], selected: ReadonlySet<string>): string[] {
  return volumes.filter((v) => !v.isStartup && v.path !== "/" && selected.has(v.path)).map((v) => v.path);
}
