import { describe, expect, it } from "vitest";
import { bar_widths, breadcrumb_segments, footer_text, listing_error, picks_without, up_target } from "./explore";
import type { SubItem } from "./types";

describe("breadcrumb_segments", () => {
  it.each([
    ["/Users/ann/Movies", [["Users", "/Users"], ["ann", "/Users/ann"], ["Movies", "/Users/ann/Movies"]]],
    ["/Users//ann/", [["Users", "/Users"], ["ann", "/Users/ann"]]],
    ["Users/ann", [["Users", "Users"], ["ann", "Users/ann"]]],
    ["/", []],
    ["", []],
  ])("%s", (path, crumbs) => {
    expect(breadcrumb_segments(path).map((c) => [c.label, c.path])).toEqual(crumbs);
  });
});

describe("up_target", () => {
  it.each([
    ["/Volumes/Data/Projects", "/Volumes/Data"],
    ["/home/ann", "/home"],
    ["/home", "/"],
    ["ann", "/"],
  ])("%s → %s", (path, up) => {
    expect(up_target(path)).toBe(up);
  });
});

describe("bar_widths", () => {
  it.each([
    ["the first full, none under 2 %", [10e9, 1e9, 1e6], [100, 10, 2]],
    ["a first entry of 0 scales by 1", [0, 0], [2, 2]],
    ["no entries", [], []],
  ])("%s", (_name, sizes, widths) => {
    expect(bar_widths(sizes.map((size) => ({ size })))).toEqual(widths);
  });
});

describe("Keep's picks", () => {
  it("drops the kept path and everything under it from the picks", () => {
    const picks = new Set(["/h/a", "/h/a/b", "/h/ab", "/h/c"]);
    expect([...picks_without(picks, "/h/a")]).toEqual(["/h/ab", "/h/c"]);
  });
});

describe("the footer and the error line", () => {
  const entries: SubItem[] = [
    { name: "a", path: "/h/a", size: 1_000_000_000, type: "directory" },
    { name: "b", path: "/h/b", size: 500_000_000, type: "file" },
  ];
  it("counts every pick and sums the picked rows of the listing", () => {
    expect(footer_text(entries, new Set(["/h/a", "/h/b"]))).toBe("2 selected · 1.5 GB");
    expect(footer_text(entries, new Set(["/h/b", "/elsewhere"]))).toBe("2 selected · 500 MB");
  });
  it.each([
    ["That folder is outside the areas Tolva can manage", "That folder is outside the areas Tolva can manage"],
    [new Error("boom"), "Could not read that folder."],
    [undefined, "Could not read that folder."],
  ])("%o → %s", (error, text) => {
    expect(listing_error(error)).toBe(text);
  });
});
