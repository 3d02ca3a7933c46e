import { describe, expect, it } from "vitest";
import { clean_summary, left_in_place, path_name } from "./success";

const disk = { total: 500_000_000_000, free: 130_000_000_000 };
const titles = { freed: "freed on your Mac", trashed: "moved to the Trash on your Mac" };

describe("clean_summary", () => {
  it.each([
    { name: "delete only", freed: 2_000_000, trashed: 0, amount: "2 MB", title: "freed on your Mac", trash: null },
    { name: "Trash only", freed: 0, trashed: 38_000_000, amount: "38 MB", title: "moved to the Trash on your Mac", trash: { bytes: null } },
    { name: "both", freed: 2_000_000, trashed: 38_000_000, amount: "2 MB", title: "freed on your Mac", trash: { bytes: "38 MB" } },
    { name: "nothing freed", freed: 0, trashed: 0, amount: "0 B", title: "freed on your Mac", trash: null },
  ])("$name", ({ freed, trashed, amount, title, trash }) => {
    expect(clean_summary(freed, trashed, 120_000_000_000, disk, titles)).toMatchObject({ amount, title, trash });
  });

  it.each([
    { name: "free space rose", before: 120_000_000_000, d: disk, bar: { beforePercent: 24, gainPercent: 2, before: "120 GB", after: "130 GB" } },
    { name: "free space did not rise", before: 130_000_000_000, d: disk, bar: null },
    { name: "never read before the clean", before: 0, d: disk, bar: null },
    { name: "no total", before: 1, d: { total: 0, free: 5 }, bar: null },
  ])("free-space bar: $name", ({ before, d, bar }) => {
    expect(clean_summary(0, 0, before, d, titles).disk).toEqual(bar);
  });
});

describe("left_in_place", () => {
  const errors = Array.from({ length: 7 }, (_, i) => ({ path: `/home/u/dir${i}/file${i}`, error: `e${i}` }));

  it("seven errors: the count of all, six shown, one more; all on request", () => {
    const box = left_in_place(errors)!;
    expect(box.heading).toBe("7 items were left in place:");
    expect(box.entries).toHaveLength(6);
    expect(box.entries[0]).toEqual({ name: "file0", path: "/home/u/dir0/file0", error: "e0" });
    expect(box.more).toBe(1);
    expect(left_in_place(errors, true)!).toMatchObject({ more: 0, entries: { length: 7 } });
  });

  it("one entry, a stop notice without a name, a snapshot by its id; nothing without errors", () => {
    expect(left_in_place([{ path: "", error: "Stopped" }])).toEqual({ heading: "1 item was left in place:", entries: [{ name: "", path: "", error: "Stopped" }], more: 0 });
    expect(path_name("snapshot://2026-11-30-101500")).toBe("2026-11-30-101500");
    expect(path_name("C:\\Users\\u\\a.txt")).toBe("a.txt");
    expect(left_in_place([])).toBeNull();
  });
});
