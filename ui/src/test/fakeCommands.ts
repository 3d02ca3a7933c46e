// A scripted stand-in for the native side, for unit and component tests.
//
// It installs itself as the bridge the shell would inject, so the page's real
// commands.ts (and everything above it, AppRoot included) runs unchanged and
// no module needs mocking:
//
//   let fake: FakeCommands;
//   beforeEach(() => { fake = installFakeCommands(); });
//   afterEach(() => fake.uninstall());
//
//   fake.answer("get_disk_status", { ...defaultDiskStatus, free: 5e9 });
//   fake.answer("start_scan", (args) => fullScanResults());  // a function sees the call's arguments
//   fake.reject("start_scan", "cancelled");                   // every call rejects with that text
//   fake.answerOnce("list_volumes", [...]);                   // only the next call, then the standing answer
//   const scan = fake.hold("start_scan");                     // the next call waits until
//   scan.resolve(fullScanResults());                          //   the test settles it
//   fake.emit("scan-status", "Scanning Trash Bins...");       // to every current subscriber
//   fake.commands();  // ["get_monitor_config", "plugin:app|version", ...] in call order
//   fake.argsOf("clean_files");  // the argument records of each call
//   fake.subscriptions;          // event names in the order they were subscribed
//   fake.setPlatform(linuxPlatform);  // the platform record (platform-macos.json by default)
//
// Keys are the wire keys (WireKey, so a misspelt one does not compile): a core
// command's snake_case name, or a shell operation's "plugin:…|…" key. Every
// key has a plain default answer (defaultAnswers below), so a test scripts
// only what it looks at; a key the fake does not know rejects as the shell
// would. Answers arrive asynchronously, as from the real bridge (await the
// page's promises, or use waitFor in component tests); emit delivers at once.
import type {
  CleanResult,
  CoreEventName,
  CoreEvents,
  DiskStatus,
  ExploreResult,
  MonitorConfig,
  PrescanStatus,
  ScanResults,
  VolumeInfo,
} from "../model/types";
import { FIXTURE_HOME, emptyScanResults } from "./fixtures";
import macosPlatform from "./platform-macos.json";

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** Every wire key the page may call, with the type of its answer. */
export interface WireAnswers {
  start_scan: ScanResults;
  cancel_scan: null;
  clean_files: CleanResult;
  empty_trash: number;
  explore_path: ExploreResult;
  explorer_roots: string[];
  list_volumes: VolumeInfo[];
  set_selected_volumes: null;
  get_disk_status: DiskStatus;
  delete_snapshots: CleanResult;
  get_monitor_config: MonitorConfig;
  set_monitor_config: MonitorConfig;
  get_prescan_status: PrescanStatus;
  set_prescan_enabled: PrescanStatus;
  check_running_apps: string[];
  has_full_disk_access: boolean;
  open_full_disk_access_settings: null;
  "plugin:app|version": string;
  "plugin:autostart|is_enabled": boolean;
  "plugin:autostart|enable": null;
  "plugin:autostart|disable": null;
  "plugin:opener|open_url": null;
  "plugin:process|restart": null;
}
export type WireKey = keyof WireAnswers;

type Args = Record<string, unknown>;
/** A scripted answer: the value itself, or a function of the call's arguments (it may be async). */
export type Answer<K extends WireKey> = WireAnswers[K] | ((args: Args) => WireAnswers[K] | Promise<WireAnswers[K]>);

type AnswerFn = (args: Args) => unknown;
type Script = { kind: "value"; fn: AnswerFn } | { kind: "reject"; error: unknown } | { kind: "held"; held: Held<unknown> };

export interface Held<T> {
  /** Settles the held call with an answer. */
  resolve(value: T): void;
  /** Settles the held call with an error text. */
  reject(error: unknown): void;
  /** True once the page has made the call. */
  readonly called: boolean;
}

export const defaultDiskStatus: DiskStatus = {
  total: 500_000_000_000,
  free: 120_000_000_000,
  used: 380_000_000_000,
  percentageUsed: 76,
  purgeable: 0,
};

export const defaultMonitorConfig: MonitorConfig = {
  monitorEnabled: false,
  thresholdBytes: 1_073_741_824,
  rearmBytes: 1_610_612_736,
  renotifyHours: 6,
  lastNotifiedAt: 0,
};

export const defaultPrescanStatus: PrescanStatus = {
  enabled: true,
  active: false,
  indexedDirs: 0,
  lastRunAt: 0,
  currentPath: "",
};

export const startupVolume: VolumeInfo = {
  path: "/",
  name: "Macintosh HD",
  isStartup: true,
  isExternal: false,
  total: defaultDiskStatus.total,
  free: defaultDiskStatus.free,
  selected: true,
};

const cleanSuccess = (): CleanResult => ({ success: true, reclaimedBytes: 0, trashedBytes: 0, untouchedPaths: [], errors: [] });

/** What each key answers when a test scripts nothing. */
export const defaultAnswers: { [K in WireKey]: (args: Args) => WireAnswers[K] } = {
  start_scan: () => emptyScanResults(),
  cancel_scan: () => null,
  clean_files: () => cleanSuccess(),
  empty_trash: () => 0,
  explore_path: (a) => ({ path: String(a.path ?? "").trim() || FIXTURE_HOME, entries: [], isRoot: true, fromCache: false }),
  explorer_roots: () => [FIXTURE_HOME],
  list_volumes: () => [{ ...startupVolume }],
  set_selected_volumes: () => null,
  get_disk_status: () => ({ ...defaultDiskStatus }),
  delete_snapshots: () => cleanSuccess(),
  get_monitor_config: () => ({ ...defaultMonitorConfig }),
  set_monitor_config: (a) => ({ ...defaultMonitorConfig, monitorEnabled: a.enabled === true }),
  get_prescan_status: () => ({ ...defaultPrescanStatus }),
  set_prescan_enabled: (a) => ({ ...defaultPrescanStatus, enabled: a.enabled === true }),
  check_running_apps: () => [],
  has_full_disk_access: () => true,
  open_full_disk_access_settings: () => null,
  "plugin:app|version": () => "0.9.14",
  "plugin:autostart|is_enabled": () => false,
  "plugin:autostart|enable": () => null,
  "plugin:autostart|disable": () => null,
  "plugin:opener|open_url": () => null,
  "plugin:process|restart": () => null,
};

// A value is copied on every call, so a test's own record never changes under the page.
function toFn(value: unknown): AnswerFn {
  return typeof value === "function" ? (value as AnswerFn) : () => structuredClone(value);
}

type Handler = (message: { event: string; id: number; payload: unknown }) => void;

export class FakeCommands {
  /** Every command call in order (subscriptions are in `subscriptions`). */
  readonly calls: FakeCall[] = [];
  /** Event names in the order the page subscribed to them. */
  readonly subscriptions: string[] = [];
  private standing = new Map<string, Script>();
  private queued = new Map<string, Script[]>();
  private handlers = new Map<number, { event: string; fn: Handler }>();
  private nextId = 1;

  /** The standing answer for every call of `cmd`: a value, or a function of the call's arguments. */
  answer<K extends WireKey>(cmd: K, value: Answer<K>): this {
    this.standing.set(cmd, { kind: "value", fn: toFn(value) });
    return this;
  }

  /** Every call of `cmd` rejects with `error` (the core rejects with a bare text). */
  reject(cmd: WireKey, error: unknown): this {
    this.standing.set(cmd, { kind: "reject", error });
    return this;
  }

  /** Only the next call of `cmd` answers this; later calls fall back to the standing answer. */
  answerOnce<K extends WireKey>(cmd: K, value: Answer<K>): this {
    return this.enqueue(cmd, { kind: "value", fn: toFn(value) });
  }

  rejectOnce(cmd: WireKey, error: unknown): this {
    return this.enqueue(cmd, { kind: "reject", error });
  }

  /** The next call of `cmd` stays pending until the test settles it. */
  hold<K extends WireKey>(cmd: K): Held<WireAnswers[K]> {
    let resolve!: (v: unknown) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<unknown>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const held = {
      called: false,
      promise,
      resolve: (v: WireAnswers[K]) => resolve(v),
      reject: (e: unknown) => reject(e),
    };
    this.enqueue(cmd, { kind: "held", held: held as unknown as Held<unknown> });
    return held;
  }

  /** Sends an event to every current subscriber of it, at once. */
  emit<E extends CoreEventName>(event: E, payload: CoreEvents[E]): void {
    for (const [id, h] of [...this.handlers]) {
      if (h.event === event) h.fn({ event, id, payload });
    }
  }

  /** How many subscriptions to `event` are live now. */
  listenerCount(event: string): number {
    return [...this.handlers.values()].filter((h) => h.event === event).length;
  }

  /** The keys called, in order. */
  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  /** The argument records of every call of `cmd`, in order. */
  argsOf(cmd: WireKey): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  /** Forgets the call log and the subscription log (scripts and live subscriptions stay). */
  clearLog(): void {
    this.calls.length = 0;
    this.subscriptions.length = 0;
  }

  /** Removes the bridge; the page's calls reject as when the shell is missing. */
  uninstall(): void {
    const g = globalThis as unknown as { __TOLVA_IPC__?: unknown };
    if (g.__TOLVA_IPC__ === this.bridge) delete g.__TOLVA_IPC__;
    this.handlers.clear();
  }

  private enqueue(cmd: string, s: Script): this {
    const q = this.queued.get(cmd) ?? [];
    q.push(s);
    this.queued.set(cmd, q);
    return this;
  }

  private async run(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    // The bridge sees arguments as JSON; a copy keeps the log from changing under the test.
    const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    this.calls.push({ cmd, args: sent });
    const script = this.queued.get(cmd)?.shift() ?? this.standing.get(cmd);
    if (script?.kind === "reject") throw script.error;
    if (script?.kind === "held") {
      (script.held as { called: boolean }).called = true;
      return (script.held as unknown as { promise: Promise<unknown> }).promise;
    }
    const fn = script?.fn ?? (defaultAnswers as Record<string, AnswerFn | undefined>)[cmd];
    if (!fn) throw `Command ${cmd} not found`;
    return fn(sent);
  }

  readonly bridge = {
    invoke: (cmd: string, args: Record<string, unknown>) => this.run(cmd, args),
    listen: async (event: string, fn: Handler) => {
      const id = this.nextId++;
      this.handlers.set(id, { event, fn });
      this.subscriptions.push(event);
      return id;
    },
    unlisten: async (_event: string, id: number) => {
      this.handlers.delete(id);
    },
    callback: () => this.nextId++,
    dropCallback: () => {},
    /** What the core tells the page of its platform: the macOS forms unless a test sets another. */
    platform: macosPlatform as unknown,
  };

  /** The platform record the page reads (set it before the page is drawn). */
  setPlatform(record: unknown): void {
    this.bridge.platform = record;
  }
}

/** Installs a fresh fake as the shell's bridge, replacing any earlier one. */
export function installFakeCommands(): FakeCommands {
  const fake = new FakeCommands();
  (globalThis as unknown as { __TOLVA_IPC__?: unknown }).__TOLVA_IPC__ = fake.bridge;
  return fake;
}
