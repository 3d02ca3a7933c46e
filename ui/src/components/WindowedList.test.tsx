// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as windowRule from "../model/window";
import { WindowedList } from "./WindowedList";

// The offsets are watched: a list measures rows at every scroll frame.
vi.mock("../model/window", async (original) => {
  const actual = await original<typeof import("../model/window")>();
  return { ...actual, row_offsets: vi.fn(actual.row_offsets) };
});

afterEach(cleanup);

describe("a long scroll through a windowed list", () => {
  // No layout in this document: each drawn row is 4 px taller than its estimate, the view 600 px high.
  const ESTIMATE = 36;
  const restore: (() => void)[] = [];
  function stub(name: "offsetHeight" | "clientHeight", get: (el: HTMLElement) => number) {
    const proto = HTMLElement.prototype;
    const before = Object.getOwnPropertyDescriptor(proto, name)!;
    Object.defineProperty(proto, name, { configurable: true, get(this: HTMLElement) { return get(this); } });
    restore.push(() => Object.defineProperty(proto, name, before));
  }
  beforeEach(() => {
    stub("offsetHeight", (el) => (el.classList.contains("windowed-row") ? ESTIMATE + 4 : 0));
    stub("clientHeight", (el) => (el.classList.contains("long-list") ? 600 : 0));
  });
  afterEach(() => restore.splice(0).forEach((f) => f()));

  it("measures every row once drawn, keeps only the rows near the view, and builds the rows' offsets anew only for a new list", () => {
    const items = Array.from({ length: 5_000 }, (_, i) => i);
    const { container } = render(
      <WindowedList class="long-list" items={items} itemKey={(i) => i} estimate={() => ESTIMATE} gap={2} renderItem={(i) => <p>Row {i}</p>} />,
    );
    const list = container.querySelector<HTMLElement>(".long-list")!;
    const full = () => parseFloat(container.querySelector<HTMLElement>(".windowed-rows")!.style.height);
    const built = vi.mocked(windowRule.row_offsets).mock.calls.length;
    const seen = new Uint8Array(items.length);
    let most = 0;
    // As a user scrolls: a view's height at a time at most, every row drawn on the way.
    for (let top = 0; top < full(); top += 600) {
      list.scrollTop = top;
      fireEvent.scroll(list);
      const rows = [...container.querySelectorAll<HTMLElement>(".windowed-row")];
      most = Math.max(most, rows.length);
      for (const r of rows) seen[Number(r.dataset.index)] = 1;
    }
    expect(seen.every((s) => s === 1)).toBe(true);
    expect(most).toBeLessThanOrEqual(60);
    // Every row measured: the full height is the rows' own, not their estimates'.
    expect(full()).toBe(items.length * (ESTIMATE + 4) + (items.length - 1) * 2);
    // Each frame's measurements moved the rows in place: no array of the whole list's size per frame.
    expect(vi.mocked(windowRule.row_offsets).mock.calls.length).toBe(built);
  });

  it("draws the rows coming into view into the elements of the rows that left, each with its own row's text", () => {
    const items = Array.from({ length: 5_000 }, (_, i) => i);
    const { container } = render(
      <WindowedList class="long-list" items={items} itemKey={(i) => `row-${i}`} estimate={() => ESTIMATE} gap={2} renderItem={(i) => <p>Row {i}</p>} />,
    );
    const list = container.querySelector<HTMLElement>(".long-list")!;
    const elements = new Set<Element>();
    let most = 0;
    // Down and back up, 200 px a frame.
    const full = parseFloat(container.querySelector<HTMLElement>(".windowed-rows")!.style.height);
    for (const top of [...Array.from({ length: 100 }, (_, k) => k * 200), ...Array.from({ length: 100 }, (_, k) => (99 - k) * 200), full]) {
      list.scrollTop = top;
      fireEvent.scroll(list);
      const rows = [...container.querySelectorAll<HTMLElement>(".windowed-row")];
      most = Math.max(most, rows.length);
      rows.forEach((r, j) => {
        elements.add(r);
        elements.add(r.firstElementChild!);
        expect(r.textContent).toBe(`Row ${r.dataset.index}`);
        expect(r.dataset.key).toBe(`row-${r.dataset.index}`);
        // In the list's order, so Tab goes from row to row.
        if (j > 0) expect(Number(r.dataset.index)).toBe(Number(rows[j - 1].dataset.index) + 1);
      });
    }
    // Each row element and its drawing made once and reused, however far the list went.
    expect(elements.size).toBeLessThanOrEqual(2 * most);
  });

  it("draws a long list by its view's rows again after a short list drawn whole", () => {
    const list = (n: number) => (
      <WindowedList class="long-list" items={Array.from({ length: n }, (_, i) => i)} itemKey={(i) => i} estimate={() => ESTIMATE} gap={2} renderItem={(i) => <p>Row {i}</p>} />
    );
    const { container, rerender } = render(list(5_000));
    const drawn = () => container.querySelectorAll(".windowed-row").length;
    const windowed = drawn();
    rerender(list(50));
    expect(drawn()).toBe(50);
    rerender(list(5_000));
    expect(drawn()).toBe(windowed);
  });
});
