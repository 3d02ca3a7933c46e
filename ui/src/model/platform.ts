// The platform the page runs on, as the core hands it over: the platform's
// name, the system's name and version, the home folder and the texts that
// name a place, setting or tool of one system. The page hard-codes none of
// them; what the core did not send reads as empty, never as another system.

export interface PlatformTexts {
  themeCardText: string;
  fullDiskAccessTitle: string;
  fullDiskAccessGranted: string;
  fullDiskAccessNotGranted: string;
  fullDiskAccessGrantedWord: string;
  /** Parts between backquotes are set as code; {home} is the home folder. */
  userFolderLine: string;
  ignoreWriteFailures: string;
  snapshotsBadge: string;
  snapshotsDesc: string;
  monitorDesc: string;
  /** Added to monitorDesc: the way back to the window on a desktop without a tray. */
  monitorNoTrayHint: string;
  launchAtLoginDesc: string;
  prescanDesc: string;
  /** Follows "Couldn't change launch at login: {error}. ". */
  launchAtLoginFailedHint: string;
  monitorIntro: string;
  /** The success screen's line under the amount freed, or moved to the Trash. */
  successFreed: string;
  successTrashed: string;
  /** The disk picker's note, and the meta line of the disk that is always scanned. */
  volumePickerNote: string;
  systemDiskMeta: string;
  /** The tour's note on the storage meter's second line; empty where there is none. */
  tourStorageNote: string;
  /** The dashboard cards' tooltips of the categories that name places of one system. */
  systemCategoryDesc: string;
  startupItemsCategoryDesc: string;
  appleDevicesCategoryDesc: string;
  /** The running-apps dialog's note: where an app that seems closed may still run. */
  runningAppsNote: string;
}

export interface PlatformInfo {
  /** "macos" or "linux"; empty when unknown. */
  platform: string;
  system: string;
  home: string;
  hasFullDiskAccessSetting: boolean;
  hasLocalSnapshots: boolean;
  texts: PlatformTexts;
}

const TEXT_KEYS: readonly (keyof PlatformTexts)[] = [
  "themeCardText",
  "fullDiskAccessTitle",
  "fullDiskAccessGranted",
  "fullDiskAccessNotGranted",
  "fullDiskAccessGrantedWord",
  "userFolderLine",
  "ignoreWriteFailures",
  "snapshotsBadge",
  "snapshotsDesc",
  "monitorDesc",
  "monitorNoTrayHint",
  "launchAtLoginDesc",
  "prescanDesc",
  "launchAtLoginFailedHint",
  "monitorIntro",
  "successFreed",
  "successTrashed",
  "volumePickerNote",
  "systemDiskMeta",
  "tourStorageNote",
  "systemCategoryDesc",
  "startupItemsCategoryDesc",
  "appleDevicesCategoryDesc",
  "runningAppsNote",
];

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v : "");

/** The core's record as the page reads it; anything missing or of the wrong type is empty (or false). */
export function platform_info(raw: unknown): PlatformInfo {
  const r = isRecord(raw) ? raw : {};
  const t = isRecord(r.texts) ? r.texts : {};
  const texts = {} as PlatformTexts;
  for (const k of TEXT_KEYS) texts[k] = str(t[k]);
  return {
    platform: str(r.platform),
    system: str(r.system),
    home: str(r.home),
    hasFullDiskAccessSetting: r.hasFullDiskAccessSetting === true,
    hasLocalSnapshots: r.hasLocalSnapshots === true,
    texts,
  };
}

export interface TextPart {
  text: string;
  code: boolean;
}

/**
 * A line with `code` parts, cut into the parts to draw. {home} is replaced
 * after the cut, so a backquote in the home folder's name stays text.
 */
export function code_parts(line: string, home: string): TextPart[] {
  return line
    .split("`")
    .map((text, i) => ({ text: text.split("{home}").join(home), code: i % 2 === 1 }))
    .filter((p) => p.text !== "");
}
