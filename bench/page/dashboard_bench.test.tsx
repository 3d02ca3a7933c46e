// @vitest-environment happy-dom
// The after-scan dashboard: the time from the scan's answer to the dashboard
// drawn, and the write of the result to session storage, for the fixture
// result and for a generated one of 20,000 items with 100,000 sub-items.
// Figures are ratios against the bridge's own delivery of the same answer
// (JSON.parse of its text), measured in the same run, so the machine's speed
// cancels out. Run by bench/dashboard_bench.sh.
import { fireEvent, screen } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import type { ScanResults } from "../../ui/src/model/types";
import { fullScanResults } from "../../ui/src/test/fixtures";
import { generated, median } from "./generated";
import { pageTests, renderPage, settle } from "../../ui/src/test/page";

const t = pageTests();
// The real clock, taken before the tests' fake timers replace it.
const now = performance.now.bind(performance);

async function answerToDashboard(results: ScanResults): Promise<number> {
  const page = renderPage();
  await settle();
  const held = t.fake.hold("start_scan");
  fireEvent.click(screen.getByText("Start Scan"));
  await settle();
  vi.useRealTimers();
  const start = now();
  held.resolve(results);
  await vi.waitFor(() => expect(page.app().activeTab).toBe("dashboard"), { interval: 1, timeout: 60_000 });
  await vi.waitFor(() => expect(document.querySelector(".scan-hero-title")!.textContent).toMatch(/safe to clean$/), {
    interval: 1,
  });
  const ms = now() - start;
  vi.useFakeTimers();
  return ms;
}

function parseTime(text: string): number {
  const start = now();
  JSON.parse(text);
  return now() - start;
}

it.each([
  ["fixture", () => fullScanResults()],
  ["20,000 items, 100,000 sub-items", () => generated(20_000, 100_000)],
])("%s", async (name, make) => {
  const results = make();
  const text = JSON.stringify(results);
  const draw: number[] = [];
  const parse: number[] = [];
  for (let run = 0; run < 3; run++) {
    parse.push(parseTime(text));
    draw.push(await answerToDashboard(structuredClone(results)));
  }
  const write: number[] = [];
  for (let run = 0; run < 3; run++) {
    const start = now();
    window.sessionStorage.setItem("scanResults", JSON.stringify(results));
    write.push(now() - start);
    window.sessionStorage.clear();
  }
  const p = median(parse);
  console.log(
    `${name}: ${(text.length / 1e6).toFixed(1)} M characters; answer to dashboard ${median(draw).toFixed(1)} ms ` +
      `(${(median(draw) / p).toFixed(1)}x the answer's parse, ${p.toFixed(1)} ms); ` +
      `session storage write ${median(write).toFixed(1)} ms (${(median(write) / p).toFixed(1)}x)`,
  );
}, 300_000);
