// The user's scan and clean preferences, stored as one JSON object under
// "tolvaSettings". Stored fields override the defaults one by one; a field of
// the wrong type takes its default (a text where the keep list belongs would
// make every scan reject); fields the page does not know stay in the record
// and are written back with it.

export interface AppSettings {
  skipNodeModules: boolean;
  ignoreSystemWriteFailures: boolean;
  scanSnapshots: boolean;
  keepPaths: string[];
  /** Fields of other versions of the page, kept as they are. */
  [other: string]: unknown;
}

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  skipNodeModules: true,
  ignoreSystemWriteFailures: true,
  scanSnapshots: false,
  keepPaths: [],
});

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The settings record from a stored value (anything JSON.parse may give). */
export function settingsFromStored(stored: unknown): AppSettings {
  const s = isRecord(stored) ? stored : {};
  const flag = (k: "skipNodeModules" | "ignoreSystemWriteFailures" | "scanSnapshots") =>
    typeof s[k] === "boolean" ? (s[k] as boolean) : defaultSettings[k];
  // A keep list protects the user's files: of a list, keep every path it
  // holds and drop only entries that are not texts.
  const keepPaths = Array.isArray(s.keepPaths)
    ? s.keepPaths.filter((p): p is string => typeof p === "string")
    : [];
  return {
    ...s,
    skipNodeModules: flag("skipNodeModules"),
    ignoreSystemWriteFailures: flag("ignoreSystemWriteFailures"),
    scanSnapshots: flag("scanSnapshots"),
    keepPaths,
  };
}
