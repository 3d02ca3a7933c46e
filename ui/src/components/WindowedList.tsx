// A list that draws only the rows near the view (model/window.ts says which):
// a result of tens of thousands of rows keeps a few dozen elements, whatever
// the scroll position, while the full height stays scrollable so the last
// row is reached by scrolling to the end. Rows lie one after another in a
// block of the list's full height, the first at its top by its margin; each drawn row is measured, and rows not
// drawn yet count with an estimate. The row holding keyboard focus stays
// drawn while it is scrolled away, so focus survives its leaving the view.
// A row coming into view is drawn into the elements of a row that left it:
// the page keeps as many row elements as it draws at once, whatever it visits.
import type { ComponentChildren, VNode } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { anchor_shift, assign_slots, drawn_rows, move_offsets, row_margin, row_offsets, steady_range, visible_range, type HeightChange, type RowRange } from "../model/window";

export interface WindowedListProps<T> {
  items: readonly T[];
  /** A row's identity: measured heights and focus follow it. */
  itemKey: (item: T) => string | number;
  /** A row's height in px before it is drawn and measured. */
  estimate: (item: T) => number;
  /** Space between rows, in px. */
  gap: number;
  /** A row's drawing. While this function stays the same, a row drawn before is handed back as it was. */
  renderItem: (item: T) => VNode;
  /** The class of the scrolling element, or of the list when an ancestor scrolls. */
  class: string;
  /** The element that scrolls, when it is not the list itself (found from the list's element). */
  scroller?: (list: HTMLElement) => HTMLElement | null;
  /** Drawn after the last row, inside the list. */
  after?: ComponentChildren;
}

const OVERSCAN_PX = 600;
const MAX_ROWS = 200;
// A short list (the usual result) is drawn whole: it never redraws as it scrolls.
const WHOLE_UP_TO = 50;

interface View {
  top: number;
  height: number;
  /** The rows' width: a new one wraps their texts anew, so the drawn rows are measured again. */
  width: number;
}

export function WindowedList<T>(props: WindowedListProps<T>) {
  const { items, itemKey, estimate, gap } = props;
  const outer = useRef<HTMLDivElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<string | number, number>());
  const [, redraw] = useState(0);
  // The latest view, read on every scroll; before the first reading the
  // window's own height stands in for the view's.
  const viewRef = useRef<View>({ top: 0, height: typeof window === "undefined" ? 800 : window.innerHeight, width: 0 });
  const view = viewRef.current;

  const offsets = useMemo(() => {
    const known = heights.current;
    const h = new Float64Array(items.length);
    for (let i = 0; i < items.length; i++) h[i] = known.get(itemKey(items[i])) ?? estimate(items[i]);
    return row_offsets(h, gap);
    // Measured rows move the rows after them in place (below), not by a new array.
  }, [items, gap, itemKey, estimate]);

  const range = visible_range(offsets, { ...view, overscan: OVERSCAN_PX, maxRows: MAX_ROWS, wholeUpTo: WHOLE_UP_TO });
  // Where each row's key lies in the list, asked only while a row holds focus.
  const keyIndex = useRef<{ items: readonly T[]; map: Map<string, number> } | null>(null);
  // The control holding focus inside the rows, if one does, and its row's key.
  const active = typeof document === "undefined" ? null : document.activeElement;
  const holder = active instanceof HTMLElement && block.current?.contains(active) ? active : null;
  const focused = (holder?.closest("[data-key]") as HTMLElement | null)?.dataset.key;
  const focusedIndex = (): number => {
    if (focused === undefined) return -1;
    if (keyIndex.current?.items !== items) keyIndex.current = { items, map: new Map(items.map((it, i) => [String(itemKey(it)), i])) };
    return keyIndex.current.map.get(focused) ?? -1;
  };
  // As many rows as drawn at most since the view last changed size or the
  // list changed (a short list drawn whole would leave its count behind), so
  // the same elements serve as rows of other heights come and go.
  const most = useRef({ items, count: 0 });
  if (most.current.items !== items) most.current = { items, count: 0 };
  most.current.count = Math.min(MAX_ROWS, Math.max(most.current.count, range.end - range.start));
  const rows = drawn_rows(steady_range(range, most.current.count, items.length), [focusedIndex()]);
  const keys = rows.map((i) => itemKey(items[i]));

  // Each drawn row's slot, the key of its element. The slot holding focus for
  // a row that went is given to no other row: the element goes, and the page
  // hands the focus on as for any control that goes.
  const slots = useRef(new Map<string | number, number>());
  const unfit = new Set<number>();
  if (focused !== undefined && focusedIndex() < 0) {
    for (const [key, slot] of slots.current) if (String(key) === focused) unfit.add(slot);
  }
  slots.current = assign_slots(slots.current, keys, unfit);

  const live = useRef({ offsets, range });
  live.current = { offsets, range };

  const scrollerOf = (): HTMLElement | null => (outer.current ? (props.scroller ? props.scroller(outer.current) : outer.current) : null);

  // The view over the rows' block: how far the scroller's top lies below the
  // block's top. When the list scrolls itself, the block starts its content.
  const readView = (): View | null => {
    const s = scrollerOf();
    const b = block.current;
    if (!s || !b) return null;
    const top = props.scroller ? s.getBoundingClientRect().top - b.getBoundingClientRect().top : s.scrollTop;
    // Not laid out (hidden, or a test document without layout): keep the stand-in height.
    return { top, height: s.clientHeight > 0 ? s.clientHeight : viewRef.current.height, width: b.clientWidth };
  };

  const update = () => {
    const next = readView();
    if (!next) return;
    const { offsets: o, range: r } = live.current;
    const nr: RowRange = visible_range(o, { ...next, overscan: OVERSCAN_PX, maxRows: MAX_ROWS, wholeUpTo: WHOLE_UP_TO });
    const resized = next.height !== viewRef.current.height || next.width !== viewRef.current.width;
    viewRef.current = next;
    if (resized) most.current.count = 0;
    // Only a change of the rows drawn, or of the view's size, draws again.
    if (nr.start !== r.start || nr.end !== r.end || resized) redraw((n) => n + 1);
  };

  useEffect(() => {
    const s = scrollerOf();
    if (!s) return;
    s.addEventListener("scroll", update, { passive: true });
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => update());
    resize?.observe(s);
    update();
    return () => {
      s.removeEventListener("scroll", update);
      resize?.disconnect();
    };
  }, [props.scroller]);

  // The rows just drawn are measured; rows above the one at the view's top that
  // turn out taller or shorter move the scroll position with them.
  useLayoutEffect(() => {
    const b = block.current;
    if (!b) return;
    // Rows reordered around the focused one may have moved its element, which
    // drops the focus: it goes back where it was.
    if (holder?.isConnected && (document.activeElement === null || document.activeElement === document.body)) holder.focus({ preventScroll: true });
    const changes: HeightChange[] = [];
    for (const el of Array.from(b.children) as HTMLElement[]) {
      const h = el.offsetHeight;
      const index = Number(el.dataset.index);
      if (h <= 0 || !(index < items.length)) continue;
      const key = itemKey(items[index]);
      const before = heights.current.get(key) ?? estimate(items[index]);
      if (Math.abs(before - h) >= 1) {
        heights.current.set(key, h);
        changes.push({ index, before, after: h });
      } else if (!heights.current.has(key)) heights.current.set(key, h);
    }
    if (changes.length === 0) return;
    const s = scrollerOf();
    const anchor = rows.find((i) => offsets[i + 1] > view.top) ?? range.start;
    const shift = anchor_shift(changes, anchor);
    move_offsets(offsets, changes);
    if (s && shift !== 0 && view.top > 0) {
      s.scrollTop += shift;
      // Drawn again before the scroll event says so: from where the view now is.
      viewRef.current = { ...viewRef.current, top: viewRef.current.top + shift };
    }
    redraw((n) => n + 1);
  });

  // Only the rows drawn now are remembered: a row that left the view holds nothing.
  const drawings = useRef<{ render: (item: T) => VNode; byKey: Map<string | number, VNode> } | null>(null);
  if (drawings.current?.render !== props.renderItem) drawings.current = { render: props.renderItem, byKey: new Map() };
  const before = drawings.current.byKey;
  const now = new Map<string | number, VNode>();
  rows.forEach((i, j) => now.set(keys[j], before.get(keys[j]) ?? props.renderItem(items[i])));
  drawings.current.byKey = now;

  const total = offsets[items.length];
  return (
    <div ref={outer} class={props.class}>
      <div ref={block} class="windowed-rows" style={{ height: `${total}px` }}>
        {rows.map((i, j) => (
          <div key={slots.current.get(keys[j])} class="windowed-row" data-index={i} data-key={keys[j]} style={{ marginTop: `${row_margin(offsets, rows, j, gap)}px` }}>
            {now.get(keys[j])}
          </div>
        ))}
      </div>
      {props.after}
    </div>
  );
}
