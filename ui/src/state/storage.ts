// The page's own storage: its view state in the session storage (kept across
// a reload) and its preferences in the local storage (kept across restarts).
// Every read and write goes through here. Storage can refuse: the engine
// throws QuotaExceededError for a value of about 5 M characters (a large
// scan's results get there), and access itself can throw when storage is
// blocked. A refusal never breaks the page: it is logged and the state in
// memory carries on.

/** Each key and the storage it lives in. */
export const StorageKeys = {
  activeTab: "session",
  resultsTab: "session",
  scanResults: "session",
  selectedPaths: "session",
  tolvaSettings: "local",
  tolvaTheme: "local",
  tolvaTourSeen: "local",
  tolvaMonitorIntroSeen: "local",
  tolvaFdaNoticeDismissed: "local",
  tolvaCleanHistory: "local",
  tolvaUpdateCheck: "local",
} as const;

export type StorageKey = keyof typeof StorageKeys;

/** The subset of the Web Storage interface the page uses. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface PageStore {
  /** The stored text, or null when absent or unreadable. */
  read(key: StorageKey): string | null;
  /** A flag counts as set only when it holds exactly "1". */
  readFlag(key: StorageKey): boolean;
  /** The stored value parsed as JSON; undefined when absent or not JSON. */
  readJson(key: StorageKey): unknown;
  /**
   * The one writer of page storage: writes `value`, or removes the key for
   * null. Returns false when the storage refused; the refusal is logged, and
   * a refused "scanResults" is removed so that a reload cannot restore
   * results older than what the page holds (from before the last clean).
   */
  write(key: StorageKey, value: string | null): boolean;
  /** `write` of the value as JSON. */
  writeJson(key: StorageKey, value: unknown): boolean;
  /** Sets a flag key to "1". */
  setFlag(key: StorageKey): boolean;
}

/** A stored value's JSON, or undefined when it is missing or unreadable. */
export function parseStored(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function createPageStore(
  session: KeyValueStore,
  local: KeyValueStore,
  log: (message: string, error: unknown) => void = (m, e) => console.error(m, e),
): PageStore {
  const of = (key: StorageKey) => (StorageKeys[key] === "session" ? session : local);

  const read = (key: StorageKey): string | null => {
    try {
      return of(key).getItem(key);
    } catch {
      return null;
    }
  };

  const write = (key: StorageKey, value: string | null): boolean => {
    const store = of(key);
    try {
      if (value === null) store.removeItem(key);
      else store.setItem(key, value);
      return true;
    } catch (e) {
      log(`Could not store ${key}:`, e);
      if (key === "scanResults" && value !== null) {
        try {
          store.removeItem(key);
        } catch {
          // Nothing more to do: the read side treats the key as unreadable.
        }
      }
      return false;
    }
  };

  return {
    read,
    readFlag: (key) => read(key) === "1",
    readJson: (key) => parseStored(read(key)),
    write,
    writeJson: (key, value) => write(key, JSON.stringify(value)),
    setFlag: (key) => write(key, "1"),
  };
}

/** A store that keeps values in memory: the stand-in when storage is blocked. */
export function memoryStore(): KeyValueStore {
  const m = new Map<string, string>();
  return {
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, String(v)),
    removeItem: (k) => void m.delete(k),
  };
}

/** The window's session and local storage (either may be blocked). */
export function browserPageStore(): PageStore {
  const get = (which: "sessionStorage" | "localStorage"): KeyValueStore => {
    try {
      const s = window[which];
      if (s) return s;
    } catch {
      // Access throws when storage is blocked for the page.
    }
    return memoryStore();
  };
  return createPageStore(get("sessionStorage"), get("localStorage"));
}
