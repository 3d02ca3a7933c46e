import { describe, expect, it } from "vitest";
import { anchor_shift, assign_slots, drawn_rows, move_offsets, row_margin, row_offsets, steady_range, visible_range } from "./window";

describe("row_offsets", () => {
  it.each([
    ["no rows", [], 8, [0]],
    ["one row, no gap after the last", [50], 8, [0, 50]],
    ["rows of varying height", [50, 120, 30], 8, [0, 58, 186, 216]],
    ["no gap", [10, 10], 0, [0, 10, 20]],
  ])("%s", (_name, heights, gap, offsets) => {
    expect([...row_offsets(heights, gap)]).toEqual(offsets);
  });
});

describe("visible_range", () => {
  // 20,000 rows of 100 px with no gap: 2,000,000 px in all.
  const even = row_offsets(new Array(20_000).fill(100), 0);
  const view = { top: 0, height: 600, overscan: 200, maxRows: 200 };
  it.each([
    ["the top", { top: 0 }, { start: 0, end: 8 }],
    ["a row cut by the view's top is drawn", { top: 1_050 }, { start: 8, end: 19 }],
    ["the middle", { top: 1_000_000 }, { start: 9_998, end: 10_008 }],
    ["the end: the last row is drawn", { top: 2_000_000 - 600 }, { start: 19_992, end: 20_000 }],
    ["past the end counts as the end", { top: 5_000_000 }, { start: 19_992, end: 20_000 }],
    ["above the list's top (it starts below the view's top)", { top: -300 }, { start: 0, end: 5 }],
    ["a list far below the view draws its first row", { top: -10_000 }, { start: 0, end: 1 }],
    ["rows too small to bound by height are bounded by count", { height: 100_000 }, { start: 0, end: 200 }],
    ["no overscan", { top: 100, overscan: 0 }, { start: 1, end: 7 }],
    ["a list longer than the whole-list count is windowed", { top: 1_000_000, wholeUpTo: 50 }, { start: 9_998, end: 10_008 }],
  ])("%s", (_name, over, range) => {
    expect(visible_range(even, { ...view, ...over })).toEqual(range);
  });

  it.each([
    ["a short list is drawn whole wherever it is scrolled", 50, 2_000, { start: 0, end: 50 }],
    ["one row more is windowed", 51, 2_000, { start: 18, end: 28 }],
  ])("%s", (_name, n, top, range) => {
    const offsets = row_offsets(new Array(n).fill(100), 0);
    expect(visible_range(offsets, { top, height: 600, overscan: 200, maxRows: 200, wholeUpTo: 50 })).toEqual(range);
  });

  it.each([
    ["no rows", [], 0, { start: 0, end: 0 }],
    // 50 / 58–178 / 186–216 / 224–724: the view 100–200 (no overscan) overlaps rows 1 and 2.
    ["rows of varying height", [50, 120, 30, 500], 100, { start: 1, end: 3 }],
    ["a row taller than the view alone", [50, 5_000, 30], 1_000, { start: 1, end: 2 }],
  ])("%s", (_name, heights, top, range) => {
    expect(visible_range(row_offsets(heights, 8), { top, height: 100, overscan: 0, maxRows: 200 })).toEqual(range);
  });

  it("draws a bounded number of rows wherever the view lies, and every row at some position", () => {
    const heights = Array.from({ length: 20_000 }, (_, i) => 40 + ((i * 37) % 300));
    const offsets = row_offsets(heights, 8);
    const seen = new Uint8Array(heights.length);
    let most = 0;
    for (let top = 0; top <= offsets[heights.length]; top += 300) {
      const r = visible_range(offsets, { top, height: 600, overscan: 400, maxRows: 200 });
      most = Math.max(most, r.end - r.start);
      seen.fill(1, r.start, r.end);
    }
    // 1,400 px over rows of at least 40 px and gaps of 8.
    expect(most).toBeLessThanOrEqual(Math.ceil(1_400 / 48) + 2);
    expect(seen.every((s) => s === 1)).toBe(true);
  });
});

describe("row_margin", () => {
  // Rows of 50, 120, 30 and 500 px, 8 px apart: tops 0, 58, 186 and 224.
  const offsets = row_offsets([50, 120, 30, 500], 8);
  it.each([
    ["the first row drawn lies at its own top", [1, 2, 3], 0, 58],
    ["a row after the one before it: the gap", [1, 2, 3], 1, 8],
    ["the list's first row: none", [0, 1], 0, 0],
    ["the focused row kept above the rest: the rows between and the gap", [0, 3], 1, 224 - 50],
    ["the focused row kept below the rest", [0, 1, 3], 2, 224 - 186 + 8],
  ])("%s", (_name, rows, j, margin) => {
    expect(row_margin(offsets, rows, j, 8)).toBe(margin);
  });

  it("lays every drawn row at its own top, rows between or not", () => {
    const heights = [50, 120, 30, 500, 70];
    const o = row_offsets(heights, 8);
    for (const rows of [[0, 1, 2, 3, 4], [1, 3, 4], [0, 4], [2]]) {
      let bottom = 0;
      rows.forEach((i, j) => {
        const top = bottom + row_margin(o, rows, j, 8);
        expect(top).toBe(o[i]);
        bottom = top + heights[i];
      });
    }
  });
});

describe("steady_range", () => {
  it.each([
    ["as many rows as asked: unchanged", { start: 10, end: 20 }, 10, 100, { start: 10, end: 20 }],
    ["more rows than asked: unchanged", { start: 10, end: 20 }, 5, 100, { start: 10, end: 20 }],
    ["grown past its end", { start: 10, end: 20 }, 12, 100, { start: 10, end: 22 }],
    ["at the list's end, grown before its start", { start: 90, end: 100 }, 12, 100, { start: 88, end: 100 }],
    ["near the end, grown both ways", { start: 88, end: 99 }, 14, 100, { start: 86, end: 100 }],
    ["a list shorter than the count is drawn whole", { start: 3, end: 5 }, 20, 8, { start: 0, end: 8 }],
    ["no rows", { start: 0, end: 0 }, 5, 0, { start: 0, end: 0 }],
  ])("%s", (_name, range, count, n, out) => {
    expect(steady_range(range, count, n)).toEqual(out);
  });
});

describe("drawn_rows", () => {
  it.each([
    ["the range alone", { start: 3, end: 6 }, [], [3, 4, 5]],
    ["a focused row above it stays, in order", { start: 3, end: 6 }, [0], [0, 3, 4, 5]],
    ["a focused row below it stays", { start: 3, end: 6 }, [9, 9], [3, 4, 5, 9]],
    ["a focused row inside it is drawn once", { start: 3, end: 6 }, [4], [3, 4, 5]],
    ["no focused row", { start: 3, end: 6 }, [-1], [3, 4, 5]],
  ])("%s", (_name, range, keep, rows) => {
    expect(drawn_rows(range, keep)).toEqual(rows);
  });
});

describe("anchor_shift", () => {
  it.each([
    ["rows above the anchor grew", [{ index: 2, before: 100, after: 140 }, { index: 3, before: 100, after: 90 }], 5, 30],
    ["rows at and below the anchor move nothing", [{ index: 5, before: 100, after: 300 }], 5, 0],
    ["nothing changed", [], 5, 0],
  ])("%s", (_name, changes, anchor, shift) => {
    expect(anchor_shift(changes, anchor)).toBe(shift);
  });
});

describe("move_offsets", () => {
  // Five rows of 50 px, 8 px apart; each case changes some and must agree with offsets built afresh.
  it.each([
    ["nothing changed", []],
    ["the first row grew", [[0, 80]]],
    ["the last row shrank: only the full height moves", [[4, 20]]],
    ["rows given out of order, one taller and one shorter", [[3, 10], [1, 90]]],
    ["every row", [[0, 1], [1, 2], [2, 3], [3, 4], [4, 5]]],
  ])("%s", (_name, changed) => {
    const heights = [50, 50, 50, 50, 50];
    const offsets = row_offsets(heights, 8);
    const changes = (changed as [number, number][]).map(([index, after]) => {
      const before = heights[index];
      heights[index] = after;
      return { index, before, after };
    });
    move_offsets(offsets, changes);
    expect([...offsets]).toEqual([...row_offsets(heights, 8)]);
  });
});

describe("assign_slots", () => {
  const slots = (pairs: [string, number][]) => new Map(pairs);
  it.each([
    ["a first draw numbers the rows from 0", [], ["a", "b", "c"], [], [["a", 0], ["b", 1], ["c", 2]]],
    ["rows that stay keep their slots", [["a", 0], ["b", 1], ["c", 2]], ["b", "c"], [], [["b", 1], ["c", 2]]],
    [
      "a row coming in takes the slot of the row that left",
      [["a", 0], ["b", 1], ["c", 2]],
      ["b", "c", "d"],
      [],
      [["b", 1], ["c", 2], ["d", 0]],
    ],
    [
      "rows coming in take the freed slots lowest first, then new ones",
      [["a", 3], ["b", 1], ["c", 2]],
      ["c", "d", "e", "f"],
      [],
      [["c", 2], ["d", 1], ["e", 3], ["f", 0]],
    ],
    [
      "a jump far away reuses every slot",
      [["a", 0], ["b", 1]],
      ["x", "y"],
      [],
      [["x", 0], ["y", 1]],
    ],
    [
      "the slot holding the focus for a row that went goes to no other row",
      [["a", 0], ["b", 1], ["c", 2]],
      ["b", "c", "d"],
      [0],
      [["b", 1], ["c", 2], ["d", 3]],
    ],
    ["new slots are the lowest numbers no row or focus holds", [["a", 0], ["b", 2]], ["a", "b", "c", "d"], [1], [["a", 0], ["b", 2], ["c", 3], ["d", 4]]],
    ["a row listed twice has one slot", [], ["a", "a", "b"], [], [["a", 0], ["b", 1]]],
    ["no rows", [["a", 0]], [], [], []],
  ] as [string, [string, number][], string[], number[], [string, number][]][])("%s", (_name, previous, keys, unfit, out) => {
    expect([...assign_slots(slots(previous), keys, new Set(unfit))]).toEqual(out);
  });

  it("slots stay as few as the most rows drawn at once over a long scroll", () => {
    let previous = new Map<number, number>();
    let most = 0;
    for (let top = 0; top < 20_000; top += 3) {
      const keys = Array.from({ length: 10 + (top % 7) }, (_, i) => top + i);
      previous = assign_slots(previous, keys);
      const used = [...previous.values()];
      expect(new Set(used).size).toBe(used.length);
      most = Math.max(most, ...used);
    }
    // At most 16 rows at once: slots 0 to 15.
    expect(most).toBe(15);
  });
});
