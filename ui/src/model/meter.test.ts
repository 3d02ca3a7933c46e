import { describe, expect, it } from "vitest";
import { emptyScanResults } from "../test/fixtures";
import { PURGEABLE_THRESHOLD, storage_meter } from "./meter";
import type { CategoryData, DiskStatus } from "./types";

const GB = 1_000_000_000;
const disk = (total: number, used: number, purgeable?: number): Partial<DiskStatus> => ({
  total,
  used,
  free: total - used,
  percentageUsed: null,
  ...(purgeable === undefined ? {} : { purgeable }),
});
const block = (size: number): CategoryData => ({ size, items: [] });

describe("storage meter before a scan", () => {
  it("reads zeros before the first disk status", () => {
    const m = storage_meter({ total: 0, free: 0, used: 0, percentageUsed: 0 }, null);
    expect([m.freeLabel, m.totalLabel, m.barName, m.tooltip]).toEqual([
      "0 B free",
      "0% of 0 B",
      "Disk 0% used",
      "0 B of 0 B used · 0 B free",
    ]);
    expect(m.segments.map((s) => s.width)).toEqual([0, 0]);
    expect(m.purgeable).toBeNull();
  });

  it("500 GB with 312.5 GB used", () => {
    const m = storage_meter(disk(500 * GB, 312.5 * GB), null);
    expect(m.freeLabel).toBe("187.5 GB free");
    expect(m.totalLabel).toBe("63% of 500 GB");
    expect(m.barName).toBe("Disk 63% used");
    expect(m.segments.map((s) => [s.width, s.title, s.used, s.background])).toEqual([
      [62.5, "Used: 312.5 GB", true, undefined],
      [37.5, "Free: 187.5 GB", false, "var(--storage-bar-free)"],
    ]);
    expect(m.tooltip).toBe("312.5 GB of 500 GB used · 187.5 GB free");
  });

  it.each<[number | undefined, string | null]>([
    [PURGEABLE_THRESHOLD, "+1.1 GB macOS can free on its own"],
    [PURGEABLE_THRESHOLD - 1, null],
    [0, null],
    [undefined, null],
  ])("purgeable %s gives %s", (purgeable, line) => {
    expect(storage_meter(disk(500 * GB, 100 * GB, purgeable), null).purgeable).toBe(line);
    expect(storage_meter(disk(500 * GB, 100 * GB, purgeable), emptyScanResults()).purgeable).toBe(line);
  });
});

describe("storage meter after a scan", () => {
  it("shows the safe-to-clean split and free space, never adding purgeable space", () => {
    const r = { ...emptyScanResults(), systemJunk: block(3 * GB), appJunk: block(1 * GB), largeFiles: { size: 9 * GB, items: [] } };
    const m = storage_meter(disk(500 * GB, 400 * GB, 20 * GB), r);
    expect(m.freeLabel).toBe("4 GB safe to clean");
    expect(m.totalLabel).toBe("100 GB free");
    expect(m.barName).toBe("Safe-to-clean space by category");
    expect(m.segments.map((s) => [s.key, s.width, s.background, s.title])).toEqual([
      ["system", 75, "var(--color-cyan)", "System: 3 GB"],
      ["apps", 25, "var(--color-teal)", "General Apps: 1 GB"],
    ]);
  });

  it("nothing safe to clean leaves the bar empty", () => {
    const m = storage_meter(disk(500 * GB, 400 * GB), emptyScanResults());
    expect(m.freeLabel).toBe("0 B safe to clean");
    expect(m.segments).toEqual([]);
  });
});
