// The fixtures must stay shaped as the core writes its answers: the same
// record shapes are checked on the fixture and on a real scan by the
// headless driver of a small fake home, and the page's scan steps against
// the texts that scan announces.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync, copyFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { randomBytes } from "node:crypto";
import { afterAll, describe, expect, it } from "vitest";
import { ScanSteps } from "../model/categories";
import { ResultKeys } from "../model/types";
import { defaultAnswers, startupVolume } from "./fakeCommands";
import { emptyScanResults, fullScanResults } from "./fixtures";

type Kind = "string" | "number" | "boolean" | Shape | [Shape];
interface Shape {
  name: string;
  /** Keys in the order the core writes them; a trailing "?" marks a key that may be absent. */
  keys: [string, Kind][];
}

const subItem: Shape = {
  name: "SubItem",
  keys: [["name", "string"], ["path", "string"], ["size", "number"], ["type", "string"], ["confidence?", "string"]],
};
const categoryItem: Shape = {
  name: "CategoryItem",
  keys: [["categoryName", "string"], ["path", "string"], ["size", "number"], ["subItems", [subItem]],
    ["explanation?", "string"], ["reclaim", "string"]],
};
const categoryData: Shape = { name: "CategoryData", keys: [["size", "number"], ["items", [categoryItem]]] };
const largeFileItem: Shape = {
  name: "LargeFileItem",
  keys: [["name", "string"], ["path", "string"], ["size", "number"], ["type", "string"], ["atime", "number"], ["mtime", "number"]],
};
const largeFilesData: Shape = { name: "LargeFilesData", keys: [["size", "number"], ["items", [largeFileItem]]] };
const snapshotItem: Shape = {
  name: "SnapshotItem",
  keys: [["id", "string"], ["name", "string"], ["date", "string"], ["size", "number"]],
};
const snapshotsData: Shape = {
  name: "SnapshotsData",
  keys: [["size", "number"], ["items", [snapshotItem]], ["supported", "boolean"], ["requiresAdmin", "boolean"]],
};
const scanResults: Shape = {
  name: "ScanResults",
  keys: ResultKeys.map((k): [string, Kind] => [
    k,
    k === "snapshots" ? snapshotsData : k === "largeFiles" || k === "oldFiles" ? largeFilesData : categoryData,
  ]),
};

/** Every way `value` differs from `shape`, with the record kinds met on the way. */
function check(value: unknown, shape: Shape, at: string, seen: Set<string>, problems: string[]): void {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    problems.push(`${at}: not a ${shape.name} record`);
    return;
  }
  seen.add(shape.name);
  const rec = value as Record<string, unknown>;
  const wanted = shape.keys.map(([k]) => k.replace("?", ""));
  const present = Object.keys(rec);
  const unknown = present.filter((k) => !wanted.includes(k));
  if (unknown.length) problems.push(`${at}: unknown keys ${unknown.join(", ")}`);
  const order = wanted.filter((k) => present.includes(k));
  if (order.join() !== present.filter((k) => wanted.includes(k)).join()) problems.push(`${at}: keys out of order (${present.join(", ")})`);
  for (const [key, kind] of shape.keys) {
    const name = key.replace("?", "");
    if (!(name in rec)) {
      if (!key.endsWith("?")) problems.push(`${at}: missing ${name}`);
      continue;
    }
    if (key.endsWith("?")) seen.add(`${shape.name}.${name}`);
    const v = rec[name];
    const where = `${at}.${name}`;
    if (Array.isArray(kind)) {
      if (!Array.isArray(v)) problems.push(`${where}: not a list`);
      else v.forEach((e, i) => check(e, kind[0], `${where}[${i}]`, seen, problems));
    } else if (typeof kind === "object") {
      check(v, kind, where, seen, problems);
    } else if (typeof v !== kind) {
      problems.push(`${where}: ${typeof v}, not ${kind}`);
    }
  }
}

function shapeOf(value: unknown) {
  const seen = new Set<string>();
  const problems: string[] = [];
  check(value, scanResults, "results", seen, problems);
  return { seen, problems };
}

describe("the ScanResults fixtures", () => {
  it("are shaped as the core writes them", () => {
    expect(shapeOf(fullScanResults()).problems).toEqual([]);
    expect(shapeOf(emptyScanResults()).problems).toEqual([]);
    expect(Object.keys(fullScanResults())).toEqual([...ResultKeys]);
  });

  it("hold every kind of finding the page treats in its own way", () => {
    const r = fullScanResults();
    const items = ResultKeys.flatMap((k) => (k === "largeFiles" || k === "oldFiles" || k === "snapshots" ? [] : r[k].items));
    const paths = items.flatMap((i) => [i.path, ...i.subItems.map((s) => s.path)]);
    for (const scheme of ["docker://", "gitrefs://", "simctl://", "simctl-runtime://"]) {
      expect(paths.some((p) => p.startsWith(scheme)), scheme).toBe(true);
    }
    expect(items.some((i) => i.reclaim === "reportOnly" && i.subItems.length === 0)).toBe(true);
    expect(r.gitRefs.items[0].subItems.every((s) => s.size === 0)).toBe(true);
    expect(r.duplicates.items.every((i) => i.subItems.length >= 2 && i.subItems.every((s) => s.confidence))).toBe(true);
    expect(r.snapshots.items.every((s) => /^\d{4}-\d\d-\d\d-\d{6}$/.test(s.id))).toBe(true);
    for (const k of ResultKeys) {
      expect(r[k].items.length, k).toBeGreaterThan(0);
      expect(r[k].size, k).toBe((r[k].items as { size: number }[]).reduce((n, i) => n + i.size, 0));
    }
    expect(ResultKeys.every((k) => emptyScanResults()[k].items.length === 0)).toBe(true);
  });
});

const driver = resolve(__dirname, "../../../build/tolva-headless");
const haveDriver = existsSync(driver);

describe.skipIf(!haveDriver)(
  haveDriver ? "the headless driver's start_scan" : "the headless driver's start_scan (skipped: build/tolva-headless is not built; run scripts/build)",
  () => {
    const home = mkdtempSync(join(tmpdir(), "tolva-page-fixture-"));
    afterAll(() => rmSync(home, { recursive: true, force: true }));

    function put(rel: string, bytes: number): string {
      const p = join(home, rel);
      mkdirSync(resolve(p, ".."), { recursive: true });
      writeFileSync(p, randomBytes(bytes));
      return p;
    }

    /** The "scan-status" texts one scan of the home announces, in order. */
    function announced(scanSnapshots: boolean): string[] {
      const request = { id: 1, cmd: "start_scan", args: { skipNodeModules: false, scanSnapshots, keepPaths: [] } };
      const run = spawnSync(driver, [], {
        input: JSON.stringify(request) + "\n",
        env: { HOME: home, PATH: "/usr/bin:/bin", LANG: "C.UTF-8" },
        encoding: "utf8",
        timeout: 60_000,
      });
      expect(run.status, run.stderr).toBe(0);
      return run.stdout
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line) as { event?: string; payload?: unknown })
        .filter((m) => m.event === "scan-status")
        .map((m) => m.payload as string);
    }

    // The page counts a scan's progress by finding each announced text in its list.
    it("announces the page's scan steps, with snapshots and without", () => {
      expect(announced(true)).toEqual([...ScanSteps]);
      expect(ScanSteps).toHaveLength(24);
      expect(announced(false)).toEqual(ScanSteps.slice(0, 23));
    }, 60_000);

    it("answers in the fixture's shapes", () => {
      // A cache, a Trash entry, a duplicate pair in the user's folders and a large file.
      put("Library/Caches/com.example.app/blob", 300_000);
      put(".local/share/Trash/files/old.txt", 5_000);
      const dup = put("Documents/copy.bin", 11 * 1024 * 1024);
      mkdirSync(join(home, "Desktop"));
      copyFileSync(dup, join(home, "Desktop/copy.bin"));
      const big = spawnSync("fallocate", ["-l", "110M", join(home, "Documents/big.iso")]);
      expect(big.status, "fallocate").toBe(0);

      const requests = [
        { cmd: "start_scan", args: { skipNodeModules: true, scanSnapshots: false, keepPaths: [] } },
        { cmd: "get_disk_status", args: {} },
        { cmd: "list_volumes", args: {} },
        { cmd: "get_monitor_config", args: {} },
        { cmd: "get_prescan_status", args: {} },
        { cmd: "explore_path", args: { path: "" } },
      ];
      const run = spawnSync(driver, [], {
        input: requests.map((r, i) => JSON.stringify({ id: i + 1, ...r }) + "\n").join(""),
        env: { HOME: home, PATH: "/usr/bin:/bin", LANG: "C.UTF-8" },
        encoding: "utf8",
        timeout: 60_000,
      });
      expect(run.status, run.stderr).toBe(0);
      const answers = new Map<string, unknown>();
      for (const line of run.stdout.split("\n").filter(Boolean)) {
        const m = JSON.parse(line) as { id?: number; ok?: unknown; error?: string };
        if (typeof m.id !== "number") continue;
        const cmd = requests[m.id - 1].cmd;
        expect(m.error, cmd).toBeUndefined();
        answers.set(cmd, m.ok);
      }
      const real = answers.get("start_scan") as Record<string, unknown>;

      expect(Object.keys(real)).toEqual([...ResultKeys]);
      const { seen, problems } = shapeOf(real);
      expect(problems).toEqual([]);
      // The check above only means something for the records the scan produced.
      for (const kind of ["CategoryItem", "SubItem", "CategoryItem.explanation", "SubItem.confidence", "LargeFileItem", "SnapshotsData"]) {
        expect(seen.has(kind), kind).toBe(true);
      }

      // The fake's plain answers carry the same keys, in the same order and of the same kinds.
      const kinds = (v: unknown) =>
        Object.entries(v as Record<string, unknown>).map(([k, x]) => [k, x === null ? "number" : typeof x]);
      for (const cmd of ["get_disk_status", "get_monitor_config", "get_prescan_status"] as const) {
        expect(kinds(answers.get(cmd)), cmd).toEqual(kinds(defaultAnswers[cmd]({})));
      }
      expect(kinds((answers.get("list_volumes") as unknown[])[0])).toEqual(kinds(startupVolume));
      const listing = answers.get("explore_path") as Record<string, unknown>;
      expect(kinds(listing)).toEqual(kinds(defaultAnswers.explore_path({ path: "" })));
      const entries = listing.entries as Record<string, unknown>[];
      expect(entries.length).toBeGreaterThan(0);
      for (const e of entries) {
        const found: string[] = [];
        check(e, subItem, "entry", new Set(), found);
        expect(found).toEqual([]);
        expect(e.confidence).toBeUndefined();
      }
    }, 60_000);
  },
);
