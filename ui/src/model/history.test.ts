import { describe, expect, it } from "vitest";
import { HISTORY_ENTRIES, record_clean, type CleanHistoryEntry, type CleanRecord } from "./history";

const NOW = new Date(Date.UTC(2026, 11, 1, 9, 30, 5, 42));
const record = (r: Partial<CleanRecord>): CleanRecord => ({ freedBytes: 0, trashedBytes: 0, paths: [], trashPaths: [], errors: [], untouchedPaths: [], ...r });
const first = (h: unknown[]) => h[0] as CleanHistoryEntry;

describe("record_clean", () => {
  it("600 paths with 10 failures keeps the first 500 of the 590 removed, failed 10", () => {
    const paths = Array.from({ length: 600 }, (_, i) => `/home/u/f${i}`);
    const errors = paths.filter((_, i) => i % 60 === 0).map((path) => ({ path, error: "In use" }));
    const entry = first(record_clean([], record({ freedBytes: 7, trashedBytes: 3, paths, trashPaths: paths.slice(0, 2), errors }), NOW));
    const removed = paths.filter((_, i) => i % 60 !== 0);
    expect(entry.items).toHaveLength(500);
    expect(entry.items.map((i) => i.path)).toEqual(removed.slice(0, 500));
    expect(entry.items.slice(0, 2)).toEqual([{ path: "/home/u/f1", mode: "trash" }, { path: "/home/u/f2", mode: "deleted" }]);
    expect(entry).toMatchObject({ at: "2026-12-01T09:30:05.042Z", freedBytes: 7, trashedBytes: 3, failed: 10 });
    expect(Object.keys(entry)).toEqual(["at", "freedBytes", "trashedBytes", "items", "failed"]);
  });

  it.each([
    {
      name: "a stop: the failing path and the untouched ones count once each, the stop notice names none",
      r: record({
        paths: ["/a", "/b", "/c", "/d"],
        errors: [{ path: "/b", error: "x" }, { path: "", error: "Stopped after the first failure, so 2 remaining items were not touched." }],
        untouchedPaths: ["/c", "/d"],
      }),
      items: ["/a"],
      failed: 3,
    },
    { name: "a path sent twice is listed twice", r: record({ paths: ["/g", "/g"] }), items: ["/g", "/g"], failed: 0 },
    {
      name: "a snapshot left in place counts; deleted snapshots are no items",
      r: record({ errors: [{ path: "snapshot://2026-11-30-101500", error: "Deletion cancelled (admin password not provided)" }] }),
      items: [],
      failed: 1,
    },
  ])("$name", ({ r, items, failed }) => {
    const entry = first(record_clean([], r, NOW));
    expect(entry.items.map((i) => i.path)).toEqual(items);
    expect(entry.failed).toBe(failed);
  });

  it("puts the newest first and keeps 20 entries; a stored value that is not a list reads as empty", () => {
    let history: unknown[] = [];
    for (let i = 0; i < 21; i++) history = record_clean(history, record({ freedBytes: i }), NOW);
    expect(history).toHaveLength(HISTORY_ENTRIES);
    expect(history.map((e) => (e as CleanHistoryEntry).freedBytes)).toEqual(Array.from({ length: 20 }, (_, i) => 20 - i));
    for (const stored of [undefined, null, "not json", { at: 1 }]) expect(record_clean(stored, record({}), NOW)).toHaveLength(1);
  });

  it("leaves the list it was given and its entries as they were", () => {
    const old = Object.freeze([Object.freeze({ odd: "entry of another version" })]);
    expect(record_clean(old, record({}), NOW)[1]).toBe(old[0]);
    expect(old).toHaveLength(1);
  });
});
