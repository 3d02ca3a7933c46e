// The page's one way to the native side: typed wrappers of the core's
// commands and events and of the shell operations the page may call. Nothing
// else in the page imports ipc.ts or the binding modules. Every wrapper
// resolves with the command's answer or rejects with the bare error text.
import { invoke, listen, platformRecord, type UnlistenFn } from "./ipc";
import { platform_info, type PlatformInfo } from "./model/platform";
import type {
  CleanFilesArgs,
  CleanResult,
  CoreEventName,
  CoreEvents,
  DiskStatus,
  ExploreResult,
  MonitorConfig,
  PrescanStatus,
  ScanResults,
  StartScanArgs,
  VolumeInfo,
} from "./model/types";

export type { UnlistenFn } from "./ipc";

// --- scan and clean ---

export function startScan(args: StartScanArgs): Promise<ScanResults> {
  return invoke<ScanResults>("start_scan", { ...args });
}

export function cancelScan(): Promise<null> {
  return invoke<null>("cancel_scan");
}

export function cleanFiles(args: CleanFilesArgs): Promise<CleanResult> {
  return invoke<CleanResult>("clean_files", { ...args });
}

/** Resolves with the number of bytes freed; what the keep list holds stays in the Trash. */
export function emptyTrash(keepPaths: string[]): Promise<number> {
  return invoke<number>("empty_trash", { keepPaths });
}

export function deleteSnapshots(ids: string[]): Promise<CleanResult> {
  return invoke<CleanResult>("delete_snapshots", { ids });
}

export function checkRunningApps(names: string[]): Promise<string[]> {
  return invoke<string[]>("check_running_apps", { names });
}

// --- Explore Disk and volumes ---

/** An empty path lists the home folder. */
export function explorePath(path: string): Promise<ExploreResult> {
  return invoke<ExploreResult>("explore_path", { path });
}

export function explorerRoots(): Promise<string[]> {
  return invoke<string[]>("explorer_roots");
}

export function listVolumes(): Promise<VolumeInfo[]> {
  return invoke<VolumeInfo[]>("list_volumes");
}

export function setSelectedVolumes(paths: string[]): Promise<null> {
  return invoke<null>("set_selected_volumes", { paths });
}

export function getDiskStatus(): Promise<DiskStatus> {
  return invoke<DiskStatus>("get_disk_status");
}

// --- background services ---

export function getMonitorConfig(): Promise<MonitorConfig> {
  return invoke<MonitorConfig>("get_monitor_config");
}

export function setMonitorConfig(enabled: boolean): Promise<MonitorConfig> {
  return invoke<MonitorConfig>("set_monitor_config", { enabled });
}

export function getPrescanStatus(): Promise<PrescanStatus> {
  return invoke<PrescanStatus>("get_prescan_status");
}

export function setPrescanEnabled(enabled: boolean): Promise<PrescanStatus> {
  return invoke<PrescanStatus>("set_prescan_enabled", { enabled });
}

export function hasFullDiskAccess(): Promise<boolean> {
  return invoke<boolean>("has_full_disk_access");
}

export function openFullDiskAccessSettings(): Promise<null> {
  return invoke<null>("open_full_disk_access_settings");
}

// --- events ---

/** Subscribes to a core event; resolves with the function that ends the subscription. */
export function onEvent<E extends CoreEventName>(
  event: E,
  handler: (payload: CoreEvents[E]) => void,
): Promise<UnlistenFn> {
  return listen<CoreEvents[E]>(event, (message) => handler(message.payload));
}

// --- the platform ---

/** The platform's name, system, home folder and own texts, handed over with the bridge. */
export function getPlatform(): PlatformInfo {
  return platform_info(platformRecord());
}

// --- shell operations, each through its binding module, loaded on first use ---

/** The application's version text ("0.9.14"). */
export async function getAppVersion(): Promise<string> {
  const { getVersion } = await import("./bindings/app");
  return getVersion();
}

export async function isLaunchAtLoginEnabled(): Promise<boolean> {
  const { isEnabled } = await import("./bindings/autostart");
  return isEnabled();
}

export async function setLaunchAtLogin(enabled: boolean): Promise<void> {
  const autostart = await import("./bindings/autostart");
  await (enabled ? autostart.enable() : autostart.disable());
}

/** Opens a web or mail address with the system's default handler. */
export async function openUrl(url: string): Promise<void> {
  const { openUrl: open } = await import("./bindings/opener");
  await open(url);
}
