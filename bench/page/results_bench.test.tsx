// @vitest-environment happy-dom
// The results screen of the largest goal: its first drawing, a tick to the
// updated footer, a scroll step to the list's middle and a scroll to its end
// (each to the rows drawn there), and a search keystroke to the updated list, for the fixture
// result and a generated one of 20,000 items with 100,000 sub-items. Figures
// are ratios against JSON.parse of the result's text, measured in the same
// run, so the machine's speed cancels out. Run by bench/results_bench.sh.
import { loadavg } from "node:os";
import { fireEvent, screen } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import { GoalTable } from "../../ui/src/model/categories";
import { goal_total } from "../../ui/src/model/figures";
import type { ScanResults } from "../../ui/src/model/types";
import { fullScanResults } from "../../ui/src/test/fixtures";
import { pageTests, renderPage } from "../../ui/src/test/page";
import { generated, median } from "./generated";

pageTests();
const now = performance.now.bind(performance);

function timed(fn: () => void): number {
  const start = now();
  fn();
  return now() - start;
}

// The page is reloaded onto the results screen: the result's text lies in session storage
// before the clock starts, as it does in the window, and the page reads it back and draws.
function once(results: ScanResults, text: string) {
  vi.useRealTimers();
  const goal = [...GoalTable].sort((a, b) => goal_total(b, results) - goal_total(a, results))[0];
  let page!: ReturnType<typeof renderPage>;
  const draw = timed(() => {
    page = renderPage({ session: { scanResults: text, activeTab: "results", resultsTab: goal.groups[0] } });
  });
  expect(page.app().activeGoal).toBe(goal.key);
  const cards = document.querySelectorAll(".list-item-card").length;
  const value = () => document.querySelector(".selected-size-value")!.textContent;
  const before = value();
  const box = document.querySelector<HTMLInputElement>(".list-item-card .checkbox-native")!;
  const tick = timed(() => fireEvent.click(box));
  expect(value()).not.toBe(before);
  // A scroll step to the list's middle, then to its end, each to the rows drawn there; then back to the top.
  const list = document.querySelector<HTMLElement>(".item-list-container")!;
  const full = parseFloat(document.querySelector<HTMLElement>(".windowed-rows")!.style.height);
  const scrollTo = (top: number) => {
    list.scrollTop = top;
    fireEvent.scroll(list);
  };
  const step = timed(() => scrollTo(full / 2));
  const middle = document.querySelectorAll(".list-item-card").length;
  const end = timed(() => scrollTo(full));
  const atEnd = document.querySelectorAll(".list-item-card").length;
  const last = document.querySelector<HTMLElement>(".windowed-row:last-child")!.dataset.index;
  scrollTo(0);
  // Found before the clock starts: the keystroke, not the test library's search of the page, is timed.
  const field = screen.getByRole("searchbox");
  const search = timed(() => fireEvent.input(field, { target: { value: "app 1" } }));
  const shown = document.querySelectorAll(".list-item-card").length;
  vi.useFakeTimers();
  return { draw, tick, search, step, end, cards, middle, atEnd, last: Number(last), shown, goal: goal.key };
}

// The large result is drawn once: happy-dom holds every element it draws.
it.each([
  ["fixture", () => fullScanResults(), 3],
  ["20,000 items, 100,000 sub-items", () => generated(20_000, 100_000), 1],
] as const)("%s", async (name, make, count) => {
  const results = make();
  const text = JSON.stringify(results);
  const runs: ReturnType<typeof once>[] = [];
  const parse: number[] = [];
  for (let run = 0; run < count; run++) {
    parse.push(timed(() => JSON.parse(text)));
    runs.push(once(results, text));
    document.body.replaceChildren();
  }
  const p = median(parse);
  const fig = (k: "draw" | "tick" | "search" | "step" | "end") => {
    const m = median(runs.map((r) => r[k]));
    return `${m.toFixed(1)} ms (${(m / p).toFixed(1)}x)`;
  };
  const r = runs[0];
  console.log(
    `${name}: goal ${r.goal}, rows drawn ${r.cards} at the top, ${r.middle} in the middle, ${r.atEnd} at the end ` +
      `(the last, row ${r.last + 1}, among them), ${r.shown} after the search; ` +
      `first draw ${fig("draw")}, tick to footer ${fig("tick")}, scroll step to the middle ${fig("step")}, ` +
      `scroll to the end ${fig("end")}, search keystroke ${fig("search")}; ` +
      `the answer's parse ${p.toFixed(1)} ms; load average ${loadavg()[0].toFixed(1)}`,
  );
}, 300_000);
