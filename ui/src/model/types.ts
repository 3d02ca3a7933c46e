// The records the page receives from the core and sends to it, with the keys
// exactly as the core's JSON writes them. Sizes are byte counts; the core
// writes them as exact integers and they stay below 2^53 on any real disk.

/** How an item comes back once removed. */
export type Reclaim = "free" | "costly" | "judgment" | "reportOnly";

export interface SubItem {
  name: string;
  path: string;
  size: number;
  type: "file" | "directory";
  /** Absent when empty: "confirmed", "review", "Latest for this device", or a duplicate copy's store. */
  confidence?: string;
}

/** One finding. `path` may be an item path (docker://, gitrefs://, simctl://, simctl-runtime://). */
export interface CategoryItem {
  categoryName: string;
  path: string;
  size: number;
  /** Always present; empty for a report-only finding. */
  subItems: SubItem[];
  explanation?: string;
  reclaim: Reclaim;
}

export interface CategoryData {
  size: number;
  items: CategoryItem[];
}

export interface LargeFileItem {
  name: string;
  path: string;
  size: number;
  type: "file";
  /** Unix seconds; 0 when unreadable. */
  atime: number;
  mtime: number;
}

export interface LargeFilesData {
  size: number;
  items: LargeFileItem[];
}

export interface SnapshotItem {
  /** The 17-character stamp YYYY-MM-DD-HHMMSS, sent back unchanged to delete_snapshots. */
  id: string;
  name: string;
  date: string;
  /** Always 0: local snapshots carry no size. */
  size: number;
}

export interface SnapshotsData {
  size: number;
  items: SnapshotItem[];
  supported: boolean;
  requiresAdmin: boolean;
}

/** The 22 blocks that hold findings, in the core's key order. */
export const CategoryBlockKeys = [
  "systemJunk",
  "trash",
  "developerJunk",
  "aiJunk",
  "ideJunk",
  "aiAppJunk",
  "creativeJunk",
  "appJunk",
  "appLeftovers",
  "projectDeps",
  "buildArtifacts",
  "vmImages",
  "staleToolchains",
  "orphanedCaches",
  "downloadsClutter",
  "gitRefs",
  "startupItems",
  "agentSessions",
  "simulators",
  "appleDeviceFiles",
  "dockerData",
  "duplicates",
] as const;
export type CategoryBlockKey = (typeof CategoryBlockKeys)[number];

/** The two blocks of single files. */
export const FileBlockKeys = ["largeFiles", "oldFiles"] as const;
export type FileBlockKey = (typeof FileBlockKeys)[number];

/** All 25 keys of a scan's result, in the order the core writes them. */
export const ResultKeys = [...CategoryBlockKeys, ...FileBlockKeys, "snapshots"] as const;
export type ResultKey = (typeof ResultKeys)[number];

export type ScanResults = { [K in CategoryBlockKey]: CategoryData } & {
  [K in FileBlockKey]: LargeFilesData;
} & { snapshots: SnapshotsData };

/** A result as the page may hold it after a restore: any block may be missing. */
export type PartialScanResults = Partial<ScanResults>;

/** Payload of "scan-progress" and "explore-progress". */
export interface ProgressPayload {
  path: string;
  /** Allocated bytes measured so far; never decreasing within one run. */
  bytesScanned: number;
}

/** Payload of "clean-progress". */
export interface CleanProgressPayload {
  /** 1-based position of `path` in the request. */
  current: number;
  total: number;
  path: string;
  bytesReclaimed: number;
}

export interface CleanError {
  /** The requested path as sent; empty for the stop notice; "snapshot://{id}" for a snapshot. */
  path: string;
  error: string;
}

/** The answer of clean_files and delete_snapshots. */
export interface CleanResult {
  success: boolean;
  reclaimedBytes: number;
  trashedBytes: number;
  untouchedPaths: string[];
  errors: CleanError[];
}

export interface VolumeInfo {
  path: string;
  name: string;
  isStartup: boolean;
  isExternal: boolean;
  total: number;
  free: number;
  selected: boolean;
}

export interface DiskStatus {
  total: number;
  free: number;
  used: number;
  /** null when total is 0; the page does not read it. */
  percentageUsed: number | null;
  purgeable: number;
}

export interface ExploreResult {
  path: string;
  /** Largest first; `confidence` is always absent here. */
  entries: SubItem[];
  isRoot: boolean;
  fromCache: boolean;
}

/** The monitor's settings; the page reads only `monitorEnabled`. */
export interface MonitorConfig {
  monitorEnabled: boolean;
  thresholdBytes: number;
  rearmBytes: number;
  renotifyHours: number;
  lastNotifiedAt: number;
}

export interface PrescanStatus {
  enabled: boolean;
  active: boolean;
  indexedDirs: number;
  /** Unix seconds at the end of the last burst; the page does not read it. */
  lastRunAt: number;
  currentPath: string;
}

/** Payload of "prescan-progress". */
export interface PrescanProgress {
  path: string;
  indexed: number;
}

export interface StartScanArgs {
  skipNodeModules: boolean;
  scanSnapshots: boolean;
  keepPaths: string[];
}

export interface CleanFilesArgs {
  /** Handled strictly in this order. */
  paths: string[];
  /** Plain paths of `paths` that go to the Trash instead of being deleted. */
  trashPaths: string[] | null;
  ignoreSystemWriteFailures: boolean;
  keepPaths: string[];
}

/** The core's events and their payloads. */
export interface CoreEvents {
  "scan-status": string;
  "scan-progress": ProgressPayload;
  "clean-progress": CleanProgressPayload;
  "trash-emptied": number;
  "explore-progress": ProgressPayload;
  "prescan-active": boolean;
  "prescan-progress": PrescanProgress;
  "monitor-config-changed": boolean;
}
export type CoreEventName = keyof CoreEvents;
