// Scan results shaped as the core writes them, for tests. Each call returns a
// fresh copy, so a test may change its own. fixtures.test.ts checks these
// shapes against the headless driver's real answer.
import type {
  CategoryData,
  CategoryItem,
  LargeFileItem,
  LargeFilesData,
  Reclaim,
  ScanResults,
  SnapshotItem,
  SubItem,
} from "../model/types";

export const FIXTURE_HOME = "/Users/test";
const H = FIXTURE_HOME;
const MB = 1_000_000;
const GB = 1_000_000_000;
const DAY = 86_400;
/** The fixture's clock: 2026-12-01 00:00:00 UTC; file times are set before it. */
export const FIXTURE_NOW = 1_796_083_200;

function sub(name: string, path: string, size: number, type: SubItem["type"] = "directory", confidence?: string): SubItem {
  const s: SubItem = { name, path, size, type };
  if (confidence !== undefined) s.confidence = confidence;
  return s;
}

function item(categoryName: string, path: string, subItems: SubItem[], reclaim: Reclaim, explanation?: string, size?: number): CategoryItem {
  const i: CategoryItem = {
    categoryName,
    path,
    size: size ?? subItems.reduce((n, s) => n + s.size, 0),
    subItems,
  } as CategoryItem;
  if (explanation !== undefined) i.explanation = explanation;
  i.reclaim = reclaim;
  return i;
}

function block(items: CategoryItem[]): CategoryData {
  return { size: items.reduce((n, i) => n + i.size, 0), items };
}

function file(name: string, path: string, size: number, ageDays: number): LargeFileItem {
  const t = FIXTURE_NOW - ageDays * DAY;
  return { name, path, size, type: "file", atime: t, mtime: t };
}

function files(items: LargeFileItem[]): LargeFilesData {
  return { size: items.reduce((n, i) => n + i.size, 0), items };
}

function snapshot(id: string): SnapshotItem {
  const d = id.slice(0, 10);
  const t = `${id.slice(11, 13)}:${id.slice(13, 15)}:${id.slice(15, 17)}`;
  return { id, name: `Local Snapshot — ${d} ${t}`, date: id, size: 0 };
}

function build(): ScanResults {
  const gitPath = `gitrefs://${H}/code/tolva`;
  return {
    systemJunk: block([
      item("User Caches", `${H}/Library/Caches`, [
        sub("com.apple.Safari", `${H}/Library/Caches/com.apple.Safari`, 120 * MB),
        sub("com.spotify.client", `${H}/Library/Caches/com.spotify.client`, 80 * MB),
      ], "free"),
      item("User Logs", `${H}/Library/Logs`, [sub("DiagnosticReports", `${H}/Library/Logs/DiagnosticReports`, 2_450_000)], "free"),
    ]),
    trash: block([
      item("Trash", `${H}/.Trash`, [
        sub("old-draft.pages", `${H}/.Trash/old-draft.pages`, 4_200_000, "file"),
        sub("Screenshots", `${H}/.Trash/Screenshots`, 35 * MB),
      ], "free"),
    ]),
    developerJunk: block([
      item("npm Cache", `${H}/.npm/_cacache`, [sub("_cacache", `${H}/.npm/_cacache`, 900 * MB)], "costly",
        "Downloaded packages npm keeps for reinstalls. The next install downloads them again."),
    ]),
    aiJunk: block([
      item("pip Cache", `${H}/Library/Caches/pip`, [sub("pip", `${H}/Library/Caches/pip`, 310 * MB)], "free"),
    ]),
    ideJunk: block([
      item("VS Code", `${H}/Library/Application Support/Code/Cache`, [
        sub("Cache", `${H}/Library/Application Support/Code/Cache`, 150 * MB),
        sub("CachedData", `${H}/Library/Application Support/Code/CachedData`, 60 * MB),
      ], "free"),
    ]),
    aiAppJunk: block([
      item("Claude", `${H}/Library/Application Support/Claude/Cache`, [
        sub("Cache", `${H}/Library/Application Support/Claude/Cache`, 95 * MB),
      ], "free"),
    ]),
    creativeJunk: block([
      item("Adobe Media Cache", `${H}/Library/Application Support/Adobe/Common/Media Cache Files`, [
        sub("Media Cache Files", `${H}/Library/Application Support/Adobe/Common/Media Cache Files`, 1_250 * MB),
      ], "free"),
    ]),
    appJunk: block([
      item("Google Chrome", `${H}/Library/Caches/Google/Chrome`, [
        sub("Default", `${H}/Library/Caches/Google/Chrome/Default`, 640 * MB),
      ], "free"),
    ]),
    appLeftovers: block([
      item("OldEditor", `${H}/Library/Application Support/OldEditor`, [
        sub("OldEditor", `${H}/Library/Application Support/OldEditor`, 48 * MB, "directory", "confirmed"),
        sub("com.oldeditor.app.plist", `${H}/Library/Preferences/com.oldeditor.app.plist`, 4_096, "file", "review"),
      ], "judgment"),
    ]),
    projectDeps: block([
      item("webshop (node_modules)", `${H}/code/webshop/node_modules`, [
        sub("node_modules", `${H}/code/webshop/node_modules`, 420 * MB),
      ], "costly"),
    ]),
    buildArtifacts: block([
      item("tolva — target", `${H}/code/tolva/target`, [sub("target", `${H}/code/tolva/target`, 2_100 * MB)], "costly"),
    ]),
    vmImages: block([
      item("Docker Desktop", `${H}/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw`, [
        sub("Docker.raw", `${H}/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw`, 12 * GB, "file"),
      ], "judgment"),
      // Report-only: shown with its explanation, never removed, no sub-items.
      item("OrbStack", `${H}/.orbstack/data`, [], "reportOnly",
        "OrbStack keeps its machines here. Remove unused machines in OrbStack to shrink it.", 6 * GB),
    ]),
    staleToolchains: block([
      item("Rust 1.70.0-aarch64-apple-darwin", `${H}/.rustup/toolchains/1.70.0-aarch64-apple-darwin`, [
        sub("1.70.0-aarch64-apple-darwin", `${H}/.rustup/toolchains/1.70.0-aarch64-apple-darwin`, 1_400 * MB),
      ], "costly"),
    ]),
    orphanedCaches: block([
      item("Gradle", `${H}/.gradle/caches`, [sub("caches", `${H}/.gradle/caches`, 780 * MB)], "judgment"),
    ]),
    downloadsClutter: block([
      item("Older than 6 months", `${H}/Downloads`, [
        sub("invoice-2025.pdf", `${H}/Downloads/invoice-2025.pdf`, 1_450, "file"),
        sub("setup.dmg", `${H}/Downloads/setup.dmg`, 38 * MB, "file"),
      ], "judgment"),
    ]),
    gitRefs: block([
      // Dead refs measure 0 bytes each; the item carries the .git folder's size.
      item("tolva — 2 dead refs", gitPath, [
        sub("refs/original/refs/heads/main", gitPath, 0),
        sub("refs/original/refs/heads/dev", gitPath, 0),
      ], "costly", undefined, 56 * MB),
    ]),
    startupItems: block([
      item("OldSync", `${H}/Library/LaunchAgents/com.oldsync.agent.plist`, [
        sub("com.oldsync.agent.plist", `${H}/Library/LaunchAgents/com.oldsync.agent.plist`, 4_096, "file"),
      ], "judgment"),
    ]),
    agentSessions: block([
      item("Claude Code — webshop", `${H}/.claude/projects/-Users-test-code-webshop`, [
        sub("2f1c9a7e.jsonl", `${H}/.claude/projects/-Users-test-code-webshop/2f1c9a7e.jsonl`, 3_400_000, "file"),
      ], "judgment"),
    ]),
    simulators: block([
      item("Unavailable Simulators", "simctl://", [
        sub("iPhone 12", "simctl://0B8E6A63-1B7E-4F4E-9C52-3C1E2D7A9F10", 2_300 * MB),
      ], "free"),
      item("Simulator Runtimes", "simctl-runtime://", [
        sub("iOS 16.4", "simctl-runtime://4C2B7F0E-8D1A-4E63-A5B9-7E0F1C2D3A4B", 7_100 * MB),
      ], "costly"),
    ]),
    appleDeviceFiles: block([
      item("iPhone backup", `${H}/Library/Application Support/MobileSync/Backup/00008110-001234`, [
        sub("00008110-001234", `${H}/Library/Application Support/MobileSync/Backup/00008110-001234`, 18 * GB, "directory",
          "Latest for this device"),
      ], "judgment"),
    ]),
    dockerData: block([
      item("Docker Build Cache", "docker://builder", [sub("Docker Build Cache", "docker://builder", 3_200 * MB)], "costly"),
      item("Unused Docker Images", "docker://dangling-images", [
        sub("Unused Docker Images", "docker://dangling-images", 1_100 * MB),
      ], "free"),
    ]),
    duplicates: block([
      // The first copy is the one kept by default; the size is what keeping one frees.
      item("llama3.gguf — 2 copies", `${H}/.ollama/models/blobs/sha256-6a0746a1`, [
        sub("sha256-6a0746a1", `${H}/.ollama/models/blobs/sha256-6a0746a1`, 4_700 * MB, "file", "Ollama"),
        sub("llama3.gguf", `${H}/Downloads/llama3.gguf`, 4_700 * MB, "file", "Downloads"),
      ], "judgment", undefined, 4_700 * MB),
      item("report.pdf — 3 copies", `${H}/Documents/report.pdf`, [
        sub("report.pdf", `${H}/Documents/report.pdf`, 2 * MB, "file", "Documents"),
        sub("report.pdf", `${H}/Desktop/report.pdf`, 2 * MB, "file", "Desktop"),
        sub("report (1).pdf", `${H}/Downloads/report (1).pdf`, 2 * MB, "file", "Downloads"),
      ], "judgment", undefined, 4 * MB),
    ]),
    largeFiles: files([file("holiday.mov", `${H}/Movies/holiday.mov`, 2_400 * MB, 20)]),
    oldFiles: files([file("archive-2019.zip", `${H}/Documents/archive-2019.zip`, 64 * MB, 400)]),
    snapshots: {
      size: 0,
      items: [snapshot("2026-11-30-101500"), snapshot("2026-11-29-091200")],
      supported: true,
      requiresAdmin: false,
    },
  };
}

/** A result that holds every kind of finding the page treats in its own way. */
export function fullScanResults(): ScanResults {
  return build();
}

/**
 * The full result where findings share paths, as two finders can report one
 * folder: Homebrew's cache is a part of User Caches (500 MB) and also its own
 * row, listed by its downloads folder inside it (450 MB); Spotify's cache is a
 * part of User Caches and also an orphaned cache (80 MB); one model store is
 * listed by two AI finders (2 GB).
 */
export function overlappingScanResults(): ScanResults {
  const r = build();
  const add = (key: "systemJunk" | "developerJunk" | "aiJunk" | "aiAppJunk" | "orphanedCaches", i: CategoryItem) => {
    r[key].items.push(i);
    r[key].size += i.size;
  };
  const brew = sub("Homebrew", `${H}/Library/Caches/Homebrew`, 500 * MB);
  r.systemJunk.items[0].subItems.push(brew);
  r.systemJunk.items[0].size += brew.size;
  r.systemJunk.size += brew.size;
  add("developerJunk", item("Homebrew Cache", `${H}/Library/Caches/Homebrew`, [sub("downloads", `${H}/Library/Caches/Homebrew/downloads`, 450 * MB)], "free"));
  add("orphanedCaches", item("Spotify (not installed)", `${H}/Library/Caches/com.spotify.client`, [sub("com.spotify.client", `${H}/Library/Caches/com.spotify.client`, 80 * MB)], "free"));
  const hub = () => item("Hugging Face models", `${H}/.cache/huggingface/hub`, [sub("hub", `${H}/.cache/huggingface/hub/`, 2 * GB)], "judgment");
  add("aiJunk", hub());
  add("aiAppJunk", hub());
  return r;
}

/** A scan that found nothing, as the core writes it without snapshot scanning. */
export function emptyScanResults(): ScanResults {
  const r = {} as Record<string, unknown>;
  for (const [key, value] of Object.entries(build())) {
    r[key] = key === "snapshots" ? { size: 0, items: [], supported: false, requiresAdmin: false } : { size: 0, items: [] };
  }
  return r as unknown as ScanResults;
}
