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

const click = (el: Element | null) => {
  if (!el) throw new Error("nothing to click");
  fireEvent.click(el);
};

function expect_shown(sel: string, what: string): void {
  if (!document.querySelector(sel)) throw new Error(`${what} is not shown`);
}

export async function visit_screens(fake: FakeCommands, check: (where: string) => void): Promise<void> {
  const results: ScanResults = fullScanResults();
  fake.answer("explore_path", HOME);
  fake.answer("list_volumes", [
    { path: "/", name: "Macintosh HD", isStartup: true, isExternal: false, total: 5e11, free: 1e11, selected: true },
    { path: "/media/u/Data", name: `Data ${LONG}`, isStartup: false, isExternal: true, total: 1e12, free: 5e11, selected: false },
  ]);
  const page = renderPage({
    session: { scanResults: results, selectedPaths: [...default_selection(results)] },
    local: { ...QUIET_LOCAL, tolvaSettings: JSON.stringify({ keepPaths: [`${H}/${LONG}`] }) },
  });
  await settle();
  check("dashboard");

  for (const goal of ["cleanup", "applications", "clutter"]) {
    page.app().open_goal(goal);
    await settle();
    check(`results of ${goal}`);
  }
  page.app().open_goal("cleanup");
  await settle();
  click(document.querySelector(".results-footer .btn-clean"));
  await settle();
  expect_shown(".clean-confirm-modal", "the review");
  check("review");
  click(screen.getByText("Cancel"));
  await settle();

  click(screen.getByText("Explore Disk"));
  await settle();
  click(document.querySelector(".explorer-row label.checkbox input"));
  await settle();
  expect_shown(".explorer-footer", "the picks' footer");
  check("Explore Disk");
  click(screen.getByText("Clean Selected"));
  await settle();
  expect_shown(".clean-confirm-modal .explorer-confirm-path", "the Explore Disk review");
  check("Explore Disk review");
  click(screen.getByText("Cancel"));
  await settle();

  // A clean from the results that leaves one path in place: the cleaning
  // screen while it runs, then the summary listing what stayed.
  page.app().open_goal("cleanup");
  await settle();
  const sent = fake.hold("clean_files");
  click(document.querySelector(".results-footer .btn-clean"));
  await settle();
  click(document.querySelector(".clean-confirm-modal .btn-clean"));
  await settle();
  const [stayed] = [...page.app().selectedPaths];
  act(() => fake.emit("clean-progress", { current: 1, total: 3, path: `${stayed}/${LONG}`, bytesReclaimed: 0 }));
  expect_shown(".cleaning-layout .scanning-path", "the cleaning screen's path");
  check("cleaning");
  sent.resolve({ success: true, reclaimedBytes: 1e6, trashedBytes: 0, untouchedPaths: [], errors: [{ path: stayed, error: "Permission denied" }] });
  await settle(1000);
  expect_shown(".success-layout .cleanup-error-path", "the summary's list of what stayed");
  check("summary");

  click(screen.getByText("Settings"));
  await settle();
  expect_shown(".keep-list-path", "the keep list");
  expect_shown(".history-path", "the history");
  check("Settings");

  click(screen.getByText("Dashboard"));
  await settle();
  click(screen.getByText("Scan Again"));
  await settle();
  expect_shown(".volume-picker", "the disk picker");
  check("disk picker");
  const scan = fake.hold("start_scan");
  click(document.querySelector(".volume-picker .btn-scan-main"));
  await settle();
  act(() => fake.emit("scan-progress", { path: `${H}/Library/Caches/${LONG}`, bytesScanned: 1e6 }));
  expect_shown(".scanning-path .disk-text", "the scanning screen's path");
  check("scanning");
  scan.resolve(results);
  await settle();
}
