// A walk through the page's screens and dialogs with the real page, for tests
// that hold every screen to one rule of the sheet: `check(where)` is called on
// each with the page drawn as a user sees it there. Long names and paths come
// from disk on every screen that shows them.
import { act, fireEvent, screen } from "@testing-library/preact";
import { default_selection } from "../model/scan";
import type { ExploreResult, ScanResults } from "../model/types";
import type { FakeCommands } from "./fakeCommands";
import { FIXTURE_HOME, fullScanResults } from "./fixtures";
import { QUIET_LOCAL, renderPage, settle } from "./page";

const H = FIXTURE_HOME;
const LONG = "quarterly-statement-" + "0123456789".repeat(12) + ".pdf";

const HOME: ExploreResult = {
  path: H,
  isRoot: true,
  fromCache: false,
  entries: [
    { name: "Movies", path: `${H}/Movies`, size: 10e9, type: "directory" },
    { name: LONG, path: `${H}/${LONG}`, size: 1e6, type: "file" },
  ],
};

/** Clicks the element of a selector, or the one `byText` names, and lets the page settle. */
async function press(target: string, byText = false): Promise<void> {
  const el = byText ? screen.getByText(target) : document.querySelector(target);
  if (!el) throw new Error(`nothing to click: ${target}`);
  fireEvent.click(el);
  await settle();
}

/** `local`: page storage keys laid over the walk's own (to show the prompts, say). */
export async function visit_screens(fake: FakeCommands, check: (where: string) => void, local: Record<string, unknown> = {}): Promise<void> {
  /** Checks the screen once each of `shown` is drawn: the walk reached what it names. */
  const at = (where: string, ...shown: string[]) => {
    for (const sel of shown) if (!document.querySelector(sel)) throw new Error(`${where}: ${sel} is not shown`);
    check(where);
  };
  const results: ScanResults = fullScanResults();
  fake.answer("explore_path", HOME);
  fake.answer("list_volumes", [
    { path: "/", name: "Macintosh HD", isStartup: true, isExternal: false, total: 5e11, free: 1e11, selected: true },
    { path: "/media/u/Data", name: `Data ${LONG}`, isStartup: false, isExternal: true, total: 1e12, free: 5e11, selected: false },
  ]);
  const page = renderPage({
    session: { scanResults: results, selectedPaths: [...default_selection(results)] },
    local: { ...QUIET_LOCAL, tolvaSettings: JSON.stringify({ keepPaths: [`${H}/${LONG}`] }), ...local },
  });
  await settle();
  at("dashboard", ".scan-hero");

  for (const goal of ["cleanup", "applications", "clutter"]) {
    page.app().open_goal(goal);
    await settle();
    at(`results of ${goal}`, ".results-footer");
  }
  page.app().open_goal("cleanup");
  await settle();
  await press(".results-footer .btn-clean");
  at("review", ".clean-confirm-modal");
  await press("Cancel", true);

  await press("Explore Disk", true);
  await press(".explorer-row label.checkbox input");
  at("Explore Disk", ".explorer-footer");
  await press("Clean Selected", true);
  at("Explore Disk review", ".clean-confirm-modal .explorer-confirm-path");
  await press("Cancel", true);

  // A clean from the results that leaves one path in place: the cleaning
  // screen while it runs, then the summary listing what stayed.
  page.app().open_goal("cleanup");
  await settle();
  const sent = fake.hold("clean_files");
  await press(".results-footer .btn-clean");
  await press(".clean-confirm-modal .btn-clean");
  const [stayed] = [...page.app().selectedPaths];
  act(() => fake.emit("clean-progress", { current: 1, total: 3, path: `${stayed}/${LONG}`, bytesReclaimed: 0 }));
  at("cleaning", ".cleaning-layout .scanning-path");
  sent.resolve({ success: true, reclaimedBytes: 1e6, trashedBytes: 0, untouchedPaths: [], errors: [{ path: stayed, error: "Permission denied" }] });
  await settle(1000);
  at("summary", ".success-layout .cleanup-error-path");

  await press("Settings", true);
  at("Settings", ".keep-list-path", ".history-path");

  await press("Dashboard", true);
  await press("Scan Again", true);
  at("disk picker", ".volume-picker");
  const scan = fake.hold("start_scan");
  await press(".volume-picker .btn-scan-main");
  act(() => fake.emit("scan-progress", { path: `${H}/Library/Caches/${LONG}`, bytesScanned: 1e6 }));
  at("scanning", ".scanning-path .disk-text");
  scan.resolve(results);
  await settle();
}
