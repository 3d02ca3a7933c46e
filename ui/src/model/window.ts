// The rule of a windowed list: which rows to draw for a scroll position, so a
// list of tens of thousands of rows draws only the few near the view while
// its full height stays scrollable. Rows may differ in height: each is known
// by its measured height, or an estimate until it has been drawn.

/** Row tops from their heights with `gap` between rows; one more entry, the list's full height. */
export function row_offsets(heights: ArrayLike<number>, gap: number): Float64Array {
  const n = heights.length;
  const offsets = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) offsets[i + 1] = offsets[i] + heights[i] + (i < n - 1 ? gap : 0);
  return offsets;
}

export interface RowRange {
  /** The first row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
}

export interface ViewOf {
  /** How far the view's top lies below the list's top, in px (negative while the list starts below it). */
  top: number;
  /** The view's height, in px. */
  height: number;
  /** Extra px drawn above and below the view, so a short scroll or a Tab finds its row drawn. */
  overscan: number;
  /** The most rows drawn at once, whatever their heights say. */
  maxRows: number;
  /** A list of at most this many rows is drawn whole: a short list never redraws as it scrolls. */
  wholeUpTo?: number;
}

/** First index in [lo, hi) whose value `above` holds, the values rising; hi when none does. */
function first(offsets: Float64Array, lo: number, hi: number, above: (v: number) => boolean): number {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (above(offsets[mid])) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/**
 * The rows that overlap the view widened by its overscan. A view past the
 * list's end (the list just shrank) counts as scrolled to its end.
 */
export function visible_range(offsets: Float64Array, view: ViewOf): RowRange {
  const n = offsets.length - 1;
  if (n <= (view.wholeUpTo ?? 0)) return { start: 0, end: Math.max(n, 0) };
  const total = offsets[n];
  const top = Math.min(view.top, Math.max(total - view.height, 0));
  const lo = top - view.overscan;
  const hi = top + view.height + view.overscan;
  // The first row whose bottom lies below lo, then the first whose top lies at or below hi.
  const start = Math.min(first(offsets, 1, n + 1, (v) => v > lo) - 1, n - 1);
  let end = first(offsets, start + 1, n, (v) => v >= hi);
  end = Math.min(end, start + Math.max(1, view.maxRows));
  return { start, end };
}

/**
 * The range grown to `count` rows where the list has them, past its end first,
 * then before its start: a list that keeps drawing as many rows as it has drawn
 * at most reuses their elements, where a count going up and down by one as
 * rows of other heights come and go would drop an element and make another.
 */
export function steady_range(range: RowRange, count: number, n: number): RowRange {
  const missing = Math.max(0, count - (range.end - range.start));
  const end = Math.min(n, range.end + missing);
  return { start: Math.max(0, range.start - (missing - (end - range.end))), end };
}

/** The rows to draw: the range and the rows that must stay (the one holding focus), in order, each once. */
export function drawn_rows(range: RowRange, keep: readonly number[]): number[] {
  const extra = [...new Set(keep)].filter((i) => i >= 0 && (i < range.start || i >= range.end)).sort((a, b) => a - b);
  const out: number[] = [];
  let e = 0;
  while (e < extra.length && extra[e] < range.start) out.push(extra[e++]);
  for (let i = range.start; i < range.end; i++) out.push(i);
  return out.concat(extra.slice(e));
}

/**
 * The space above the `j`th drawn row, the rows lying one after another: the
 * first's top, then the gap between rows that follow each other, or the rows
 * not drawn between two that do not (the focused row kept apart from the rest).
 * Rows in the page's flow, not each placed at its own top, cost the page less.
 */
export function row_margin(offsets: Float64Array, rows: readonly number[], j: number, gap: number): number {
  return j === 0 ? offsets[rows[0]] : offsets[rows[j]] - offsets[rows[j - 1] + 1] + gap;
}

export interface HeightChange {
  index: number;
  before: number;
  after: number;
}

/**
 * How far to move the scroll position when drawn rows turn out taller or
 * shorter than thought: by what the rows above the anchor (the first row at
 * the view's top) grew, so the rows in view stay where they were drawn.
 */
export function anchor_shift(changes: readonly HeightChange[], anchor: number): number {
  let shift = 0;
  for (const c of changes) if (c.index < anchor) shift += c.after - c.before;
  return shift;
}

/**
 * The offsets after drawn rows turned out taller or shorter, moved in place in
 * one sweep from the first change: a list of tens of thousands of rows that
 * measures a few new rows at every scroll frame makes no new array for them.
 */
export function move_offsets(offsets: Float64Array, changes: readonly HeightChange[]): void {
  if (changes.length === 0) return;
  const sorted = [...changes].sort((a, b) => a.index - b.index);
  let shift = 0;
  let c = 0;
  for (let i = sorted[0].index + 1; i < offsets.length; i++) {
    while (c < sorted.length && sorted[c].index < i) shift += sorted[c].after - sorted[c++].before;
    offsets[i] += shift;
  }
}

/**
 * Each drawn row's slot, the key of the element that draws it: a row keeps
 * its slot while it stays drawn, and a row coming into view takes a slot that
 * a row leaving it gave up, lowest first, so the page writes the new row's
 * texts into the elements already there instead of making new ones (a page
 * that makes and drops elements at every scroll frame grows until its engine
 * frees them, long after). A slot in `unfit` goes to no other row: it holds
 * the focus for a row that went, and reused it would leave the focus on
 * another row's control.
 */
export function assign_slots<K>(previous: ReadonlyMap<K, number>, keys: readonly K[], unfit: ReadonlySet<number> = new Set()): Map<K, number> {
  const wanted = new Set(keys);
  const taken = new Set(unfit);
  const free: number[] = [];
  for (const [key, slot] of previous) {
    if (unfit.has(slot)) continue;
    if (wanted.has(key)) taken.add(slot);
    else free.push(slot);
  }
  free.sort((a, b) => a - b);
  const out = new Map<K, number>();
  let f = 0;
  // Past the freed slots, the lowest numbers free: as many slots as rows drawn at once.
  let next = 0;
  for (const key of keys) {
    if (out.has(key)) continue;
    const kept = previous.get(key);
    if (kept !== undefined && !unfit.has(kept)) {
      out.set(key, kept);
      continue;
    }
    if (f < free.length) {
      out.set(key, free[f++]);
      continue;
    }
    while (taken.has(next) || free.includes(next)) next++;
    taken.add(next);
    out.set(key, next);
  }
  return out;
}
