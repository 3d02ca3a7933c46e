// @vitest-environment happy-dom
// Where the keyboard's focus goes, over the real page: each dialog takes it,
// keeps Tab inside, leaves the page beneath out of reach and gives it back;
// each change of screen puts it on the new heading; a control that goes
// away hands it to its neighbour.
import { act, fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { default_selection } from "../model/scan";
import type { ExploreResult, SubItem } from "../model/types";
import { FIXTURE_HOME as H, fullScanResults } from "../test/fixtures";
import { pageTests, QUIET_LOCAL, renderPage, settle, type Page } from "../test/page";

const t = pageTests();

const GB = 1_000_000_000;
const dir = (name: string, size: number, base = H): SubItem => ({ name, path: `${base}/${name}`, size, type: "directory" });
const file = (name: string, size: number, base = H): SubItem => ({ name, path: `${base}/${name}`, size, type: "file" });
const listing = (path: string, entries: SubItem[], isRoot = false): ExploreResult => ({ path, entries, isRoot, fromCache: false });
const HOME = listing(H, [dir("Movies", 10 * GB), dir("Projects", GB), file("notes.txt", 1_000_000)], true);
const MOVIES = listing(`${H}/Movies`, [file("holiday.mov", 4 * GB)]);
const VOLUMES = [
  { path: "/", name: "Macintosh HD", isStartup: true, isExternal: false, total: 5e11, free: 1e11, selected: true },
  { path: "/media/u/Data", name: "Data", isStartup: false, isExternal: true, total: 1e12, free: 5e11, selected: false },
];

const focused = () => document.activeElement as HTMLElement | null;
const focusedText = () => focused()?.textContent?.trim() ?? null;
const heading = () => document.querySelector<HTMLElement>(".panel-title h1")!;
const key = (k: string, shiftKey = false) => fireEvent.keyDown(focused() ?? document.body, { key: k, shiftKey });

/** Clicks what `target` names (a selector, else a text) and lets the page settle. */
async function click(target: string): Promise<HTMLElement> {
  const found = /^[.[]/.test(target) ? document.querySelector<HTMLElement>(target) : screen.getByText(target);
  if (!found) throw new Error(`nothing to click: ${target}`);
  const el = found.closest<HTMLElement>("button, input, a") ?? found;
  el.focus();
  fireEvent.click(el);
  await settle();
  return el;
}

async function withResults(extra: Record<string, unknown> = {}, local: Record<string, unknown> = QUIET_LOCAL): Promise<Page> {
  const results = fullScanResults();
  const page = renderPage({ session: { scanResults: results, selectedPaths: [...default_selection(results)], ...extra }, local });
  await settle();
  return page;
}

/** The page's own controls beneath any dialog: the sidebar and the main panel. */
const beneath = () => [document.querySelector(".sidebar")!, document.querySelector(".main-panel")!];

interface DialogCase {
  name: string;
  /** Draws the page and opens the dialog; returns the control that opened it, or null when none is left to go back to. */
  open: () => Promise<HTMLElement | null>;
  card: string;
  /** The text of the control that has the focus once it is open. */
  first: string;
  escapeCloses: boolean;
  /** The heading the focus falls to when the opener is gone. */
  heading?: string;
}

const dialogs: DialogCase[] = [
  {
    name: "the review of the results",
    open: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      return click(".results-footer .btn-clean");
    },
    card: ".clean-confirm-modal",
    first: "Cancel",
    escapeCloses: true,
  },
  {
    name: "the review of Explore Disk",
    open: async () => {
      t.fake.answer("explore_path", HOME);
      await withResults();
      await click("Explore Disk");
      fireEvent.click(document.querySelector(".explorer-row .checkbox-native")!);
      await settle();
      return click("Clean Selected");
    },
    card: ".clean-confirm-modal",
    first: "Cancel",
    escapeCloses: true,
  },
  {
    name: "the running-apps dialog",
    open: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      t.fake.answerOnce("check_running_apps", ["Google Chrome"]);
      const opener = await click(".results-footer .btn-clean");
      await click(".clean-confirm-modal .btn-clean");
      return opener;
    },
    card: ".running-warning",
    first: "×",
    escapeCloses: true,
  },
  {
    name: "the disk picker",
    open: async () => {
      t.fake.answer("list_volumes", VOLUMES);
      await withResults();
      return click("Scan Again");
    },
    card: ".volume-picker",
    first: "×",
    escapeCloses: false,
  },
  {
    name: "the tour from the settings",
    open: async () => {
      await withResults({ activeTab: "settings" });
      await click("Start Tour");
      // The screen changed beneath it: Start Tour is gone.
      return null;
    },
    card: ".tour-card",
    first: "Show me around",
    escapeCloses: true,
    heading: "Dashboard",
  },
];

describe("a dialog holds the focus", () => {
  it.each(dialogs)("$name", async ({ open, card: cardSel, first, escapeCloses, heading: fallback }) => {
    const opener = await open();
    const card = document.querySelector<HTMLElement>(cardSel)!;
    expect(card).toBeTruthy();
    expect(card.closest('[role="dialog"]') ?? card).toBeTruthy();
    expect(focusedText()).toBe(first);

    // Tab and Shift+Tab go round the card's controls and never leave it.
    const seen = new Set<HTMLElement>();
    for (let i = 0; i < 12; i++) {
      key("Tab");
      expect(card.contains(focused())).toBe(true);
      seen.add(focused()!);
    }
    for (let i = 0; i < 12; i++) {
      key("Tab", true);
      expect(card.contains(focused())).toBe(true);
    }
    expect(seen.size).toBeGreaterThan(1);
    // A click on the backdrop takes the focus off the card: Tab brings it back.
    focused()?.blur();
    key("Tab");
    expect(card.contains(focused())).toBe(true);

    // What lies beneath is out of reach.
    for (const el of beneath()) expect(el.hasAttribute("inert")).toBe(true);

    key("Escape");
    await settle();
    expect(document.querySelector(cardSel) === null).toBe(escapeCloses);
    if (!escapeCloses) {
      fireEvent.click(screen.getByText("Cancel"));
      await settle();
      expect(document.querySelector(cardSel)).toBeNull();
    }
    for (const el of beneath()) expect(el.hasAttribute("inert")).toBe(false);
    if (opener) expect(focused()).toBe(opener);
    else {
      expect(focused()).toBe(heading());
      expect(heading().textContent).toBe(fallback);
    }
  });

  it("the × of a review gives the focus back to the button that opened it", async () => {
    await withResults({ activeTab: "results", resultsTab: "system" });
    const opener = await click(".results-footer .btn-clean");
    await click(".clean-confirm-modal .modal-close");
    expect(document.querySelector(".clean-confirm-modal")).toBeNull();
    expect(focused()).toBe(opener);
  });

  it("Escape closes only the tour when it lies over a dialog, and Tab stays in the tour", async () => {
    t.fake.answer("list_volumes", VOLUMES);
    const page = await withResults();
    await click("Scan Again");
    act(() => page.app().start_tour());
    await settle();
    const tour = document.querySelector(".tour-card")!;
    key("Tab");
    expect(tour.contains(focused())).toBe(true);
    expect(document.querySelector(".modal-overlay")!.hasAttribute("inert")).toBe(true);
    key("Escape");
    await settle();
    expect(document.querySelector(".tour-card")).toBeNull();
    expect(document.querySelector(".volume-picker")).toBeTruthy();
    expect(document.querySelector(".modal-overlay")!.hasAttribute("inert")).toBe(false);
    expect(document.querySelector(".sidebar")!.hasAttribute("inert")).toBe(true);
  });
});

interface ScreenCase {
  name: string;
  /** Draws the page where the trigger is, and pulls it. */
  run: () => Promise<void>;
  heading: string;
}

const screens: ScreenCase[] = [
  {
    name: "the sidebar's Dashboard",
    run: async () => {
      await withResults({ activeTab: "settings" });
      await click("Dashboard");
    },
    heading: "Dashboard",
  },
  {
    name: "a goal of the sidebar",
    run: async () => {
      await withResults();
      await click(".nav-item[data-tour='goal-applications']");
    },
    heading: "Clean up after apps",
  },
  {
    name: "the sidebar's Settings",
    run: async () => {
      await withResults();
      await click("Settings");
    },
    heading: "Settings & Safety",
  },
  {
    name: "the sidebar's Explore Disk",
    run: async () => {
      t.fake.answer("explore_path", HOME);
      await withResults();
      await click("Explore Disk");
    },
    heading: "Explore Disk",
  },
  {
    name: "Review & Clean",
    run: async () => {
      await withResults();
      await click("Review & Clean");
    },
    heading: "Free up space now",
  },
  {
    name: "a dashboard card",
    run: async () => {
      await withResults();
      await click(".card-widget");
    },
    heading: "Free up space now",
  },
  {
    name: "the results' Back",
    run: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      await click(".results-footer .btn-done");
    },
    heading: "Dashboard",
  },
  {
    name: "Start Scan",
    run: async () => {
      t.fake.hold("start_scan");
      renderPage();
      await settle();
      await click("Start Scan");
    },
    heading: "Scanning",
  },
  {
    name: "the scan's end",
    run: async () => {
      const scan = t.fake.hold("start_scan");
      renderPage();
      await settle();
      await click("Start Scan");
      scan.resolve(fullScanResults());
      await settle();
    },
    heading: "Dashboard",
  },
  {
    name: "the clean's start and end",
    run: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      await click(".results-footer .btn-clean");
      await click(".clean-confirm-modal .btn-clean");
      await settle(1000);
    },
    heading: "Cleanup Completed",
  },
  {
    name: "the summary's Done",
    run: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      await click(".results-footer .btn-clean");
      await click(".clean-confirm-modal .btn-clean");
      await settle(1000);
      await click("Done");
    },
    heading: "Dashboard",
  },
  {
    name: "a folder opened in Explore Disk",
    run: async () => {
      t.fake.answer("explore_path", (a) => (a.path === `${H}/Movies` ? MOVIES : HOME));
      await withResults();
      await click("Explore Disk");
      await click(".explorer-name");
      expect(document.querySelector(".explorer-label")!.textContent).toBe("holiday.mov");
    },
    heading: "Explore Disk",
  },
];

describe("a new screen puts the focus on its heading", () => {
  it.each(screens)("$name", async ({ run, heading: title }) => {
    await run();
    expect(heading().textContent).toBe(title);
    expect(focused()).toBe(heading());
    expect(heading().tabIndex).toBe(-1);
  });

  it("leaves the focus where it is when the screen first shows", async () => {
    await withResults({ activeTab: "results", resultsTab: "system" });
    expect(focused()).not.toBe(heading());
  });
});

interface GoneCase {
  name: string;
  /** Draws the page and focuses the control that will go. */
  run: () => Promise<void>;
  /** The control that has the focus afterwards. */
  then: () => Element | null;
}

const gone: GoneCase[] = [
  {
    name: "Keep on a folder's Explore Disk row goes to the row's name",
    run: async () => {
      t.fake.answer("explore_path", HOME);
      await withResults();
      await click("Explore Disk");
      await click(".explorer-row .keep-path-btn");
    },
    then: () => document.querySelector(".explorer-row .explorer-name"),
  },
  {
    name: "Keep on a file's Explore Disk row, which has nothing left, goes to the list's next row",
    run: async () => {
      t.fake.answer("explore_path", listing(H, [file("a.bin", 3 * GB), file("b.bin", 2 * GB)], true));
      await withResults();
      await click("Explore Disk");
      await click(".explorer-row .keep-path-btn");
    },
    then: () => document.querySelectorAll(".explorer-row")[1].querySelector(".checkbox-native"),
  },
  {
    name: "Not now on the monitor prompt goes to the scan's first button",
    run: async () => {
      await withResults({}, { ...QUIET_LOCAL, tolvaMonitorIntroSeen: "0" });
      await click(".monitor-intro .btn-done");
      expect(document.querySelector(".monitor-intro")).toBeNull();
    },
    then: () => screen.getByText("Scan Again"),
  },
  {
    name: "Empty Trash now, busy, goes to Done",
    run: async () => {
      await withResults({ activeTab: "results", resultsTab: "downloads", selectedPaths: [`${H}/Downloads/setup.dmg`] });
      t.fake.answer("clean_files", { success: true, reclaimedBytes: 0, trashedBytes: 38_000_000, untouchedPaths: [], errors: [] });
      await click(".results-footer .btn-clean");
      await click(".clean-confirm-modal .btn-clean");
      await settle(1000);
      t.fake.hold("empty_trash");
      await click("Empty Trash now");
      expect(screen.getByText("Emptying…").closest("button")!.disabled).toBe(true);
    },
    then: () => screen.getByText("Done"),
  },
  {
    name: "Check for Updates, busy, goes to the next button",
    run: async () => {
      vi.stubGlobal("fetch", () => new Promise<Response>(() => {}));
      await withResults({ activeTab: "settings" });
      await click("Check for Updates");
      expect(screen.getByText("Checking...").closest("button")!.disabled).toBe(true);
    },
    then: () => screen.getByText("Email Support"),
  },
  {
    name: "Remove on the keep list goes to the next entry's Remove",
    run: async () => {
      await withResults({ activeTab: "settings" }, { ...QUIET_LOCAL, tolvaSettings: JSON.stringify({ keepPaths: [`${H}/a`, `${H}/b`, `${H}/c`] }) });
      await click(".keep-list-remove");
    },
    then: () => document.querySelectorAll(".keep-list-remove")[0],
  },
];

describe("a control that goes away hands the focus to its neighbour", () => {
  it.each(gone)("$name", async ({ run, then }) => {
    await run();
    const want = then();
    expect(want).toBeTruthy();
    expect(focused()).toBe(want);
  });
});

interface TipCase {
  name: string;
  /** Draws the page; returns the control to focus. */
  run: () => Promise<Element>;
  /** What the tip must say, line by line (each line contained). */
  says: string[];
}

const tips: TipCase[] = [
  {
    name: "a dashboard card shows its description",
    run: async () => {
      await withResults();
      return document.querySelector(".card-widget")!;
    },
    says: ["macOS caches, logs, and temporary system files."],
  },
  {
    name: "the storage meter shows its figures and each segment's",
    run: async () => {
      await withResults();
      return document.querySelector(".header-storage")!;
    },
    says: [" used · ", "System: ", "Developer & IDEs: "],
  },
  {
    name: "a result row's box shows the row's whole name and path",
    run: async () => {
      await withResults({ activeTab: "results", resultsTab: "system" });
      const row = [...document.querySelectorAll(".list-item-card")].find((r) => r.textContent?.includes("npm Cache"))!;
      return row.querySelector(".checkbox-native")!;
    },
    says: ["npm Cache", `${H}/.npm/_cacache`],
  },
  {
    name: "an Explore Disk file's box shows its whole name",
    run: async () => {
      t.fake.answer("explore_path", HOME);
      await withResults();
      await click("Explore Disk");
      return document.querySelectorAll(".explorer-row .checkbox-native")[2];
    },
    says: ["notes.txt"],
  },
];

describe("a control focused from the keyboard shows its tooltips", () => {
  it.each(tips)("$name", async ({ run, says }) => {
    const el = (await run()) as HTMLElement;
    act(() => el.focus());
    const tip = document.querySelector(".focus-tip");
    expect(tip?.getAttribute("aria-hidden")).toBe("true");
    const lines = [...tip!.children].map((l) => l.textContent ?? "");
    for (const part of says) expect(lines.some((l) => l.includes(part)), `${part} in ${JSON.stringify(lines)}`).toBe(true);
    act(() => el.blur());
    expect(document.querySelector(".focus-tip")).toBeNull();
  });
});
