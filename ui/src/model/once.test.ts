import { describe, expect, it } from "vitest";
import { bytes_counted_twice, bytes_once, found_counted_twice, found_entries, path_index } from "./once";
import type { PartialScanResults } from "./types";

const e = (path: string, size: number) => ({ path, size });

describe("bytes_once", () => {
  it.each([
    ["nothing", [], 0],
    ["unrelated paths add up", [e("/h/a", 5), e("/h/b", 7)], 12],
    ["the same path twice counts once", [e("/h/Library/Caches/Homebrew", 9), e("/h/Library/Caches/Homebrew", 9)], 9],
    ["a path inside a listed folder adds nothing", [e("/h/Library/Caches/Homebrew", 9), e("/h/Library/Caches/Homebrew/downloads", 4)], 9],
    ["in either order", [e("/h/Library/Caches/Homebrew/downloads", 4), e("/h/Library/Caches/Homebrew", 9)], 9],
    ["two levels down", [e("/h/c/x/y", 1), e("/h/c", 10), e("/h/c/x", 3)], 10],
    ["a sibling whose name begins alike is not inside", [e("/h/Caches", 10), e("/h/Caches2", 3), e("/h/Caches 2/x", 2)], 15],
    ["trailing slashes and backslashes compare as the keep list does", [e("/h/c/", 10), e("/h/c\\x", 3), e("/h/c", 10)], 10],
    ["entries without a path count as they are", [e("", 2), e("", 3), e("/h/a", 1)], 6],
    ["a scheme path is its own", [e("gitrefs:///h/repo", 0), e("/h/repo", 8), e("docker://images", 5)], 13],
    ["sizes that are not numbers count 0", [e("/h/a", NaN), e("/h/b", -4), e("/h/c", 2)], 2],
    // "Aa" and "BB" hash alike: the index must still tell them apart.
    ["paths whose hashes are alike are told apart", [e("/h/Aa", 5), e("/h/BB", 7), e("/h/BB/x", 1), e("/h/Aa", 5)], 12],
  ] as const)("%s", (_, entries, want) => {
    const list = entries as unknown as { path: string; size: number }[];
    expect(bytes_once(list)).toBe(want);
    // The same through the index of a result listing them, and of one
    // listing only some (the unlisted one may lie above any other).
    const listing = (some: typeof list) =>
      ({ systemJunk: { size: 0, items: some.map((x) => ({ categoryName: "x", path: x.path, size: x.size, reclaim: "free", subItems: [] })) } }) as unknown as PartialScanResults;
    expect(bytes_once(list, path_index(listing(list)))).toBe(want);
    expect(bytes_once(list, path_index(listing(list.slice(1))))).toBe(want);
  });

  it("answers from an index made once per result, as it was when made", () => {
    const results = { systemJunk: { size: 0, items: [{ categoryName: "x", path: "/h/c/x", size: 3, reclaim: "free", subItems: [] }] } } as unknown as PartialScanResults;
    const index = path_index(results);
    expect(path_index(results)).toBe(index);
    // A folder above it listed since is not in the index: the total still sees it.
    (results.systemJunk!.items as unknown[]).push({ categoryName: "y", path: "/h/c", size: 10, reclaim: "free", subItems: [] });
    expect(bytes_once([e("/h/c/x", 3), e("/h/c", 10)], path_index(results))).toBe(10);
  });

  it("counts what lies twice", () => {
    expect(bytes_counted_twice([e("/h/c", 10), e("/h/c/x", 3), e("/h/d", 1)])).toBe(3);
  });

  it("counts what the blocks list twice, through the index, as over their entries", () => {
    const item = (path: string, size: number, subs: [string, number][] = []) => ({
      categoryName: path, path, size, reclaim: "free", subItems: subs.map(([p, n]) => ({ name: p, path: p, size: n, type: "directory" })),
    });
    const results = {
      systemJunk: { size: 13, items: [item("/h/L/C", 13, [["/h/L/C/Homebrew", 9], ["/h/L/C/pip", 4]])] },
      developerJunk: { size: 9, items: [item("/h/L/C/Homebrew", 9)] },
      largeFiles: { size: 5, items: [{ name: "f", path: "/h/L/C/pip/f", size: 5, type: "file", atime: 0, mtime: 0 }] },
      trash: { size: 2, items: [item("/h/.Trash/a", 2)] },
    } as unknown as PartialScanResults;
    for (const keys of [["systemJunk", "developerJunk"], ["systemJunk", "largeFiles", "trash"], ["systemJunk", "systemJunk"], ["trash"], []] as const) {
      const want = bytes_counted_twice(found_entries(results, keys));
      expect(found_counted_twice(results, keys), keys.join(",")).toBe(want);
    }
    expect(found_counted_twice(results, ["systemJunk", "developerJunk", "largeFiles"])).toBe(14);
  });
});

describe("found_entries", () => {
  it("takes files, a finding's parts, and a finding without parts by its own path", () => {
    const results = {
      largeFiles: { size: 5, items: [{ name: "f", path: "/h/f", size: 5, type: "file", atime: 0, mtime: 0 }] },
      systemJunk: {
        size: 12,
        items: [
          { categoryName: "User Caches", path: "/h/L/C", size: 9, reclaim: "free", subItems: [{ name: "a", path: "/h/L/C/a", size: 9, type: "directory" }] },
          { categoryName: "Lone", path: "/h/lone", size: 3, reclaim: "free", subItems: [] },
        ],
      },
      snapshots: { size: 0, supported: true, requiresAdmin: false, items: [{ id: "x", name: "x", date: "x", size: 0 }] },
    } as unknown as PartialScanResults;
    expect(found_entries(results, ["largeFiles", "systemJunk", "snapshots", "trash"])).toEqual([
      e("/h/f", 5),
      e("/h/L/C/a", 9),
      e("/h/lone", 3),
    ]);
  });
});
