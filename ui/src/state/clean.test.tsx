// @vitest-environment happy-dom
// The clean flow over the real page state and frame, on the fake bridge.
import { act, fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { FIXTURE_HOME as H, fullScanResults } from "../test/fixtures";
import { defaultDiskStatus } from "../test/fakeCommands";
import linuxPlatform from "../test/platform-linux.json";
import { QUIET_LOCAL, renderPage, settle, pageTests, type Page } from "../test/page";
import type { CleanHistoryEntry } from "../model/history";
import type { CleanResult, ScanResults } from "../model/types";

const t = pageTests();
let page: Page;

const GIT = `gitrefs://${H}/code/tolva`;
const SAFARI = `${H}/Library/Caches/com.apple.Safari`;
const VSCODE = `${H}/Library/Application Support/Code/Cache`;
const MOVIE = `${H}/Movies/holiday.mov`;
const SETUP = `${H}/Downloads/setup.dmg`;
const REPORT = [`${H}/Documents/report.pdf`, `${H}/Desktop/report.pdf`, `${H}/Downloads/report (1).pdf`];
const SNAP = "2026-11-30-101500";

/** The page on the results screen of the goal that holds `category`, with these paths ticked. */
async function start(category: string, selected: string[], local: Record<string, unknown> = QUIET_LOCAL) {
  page = renderPage({ session: { activeTab: "results", resultsTab: category, scanResults: fullScanResults(), selectedPaths: selected }, local });
  await settle();
}

async function review() {
  act(() => page.app().open_review());
  await settle();
}

async function clickClean() {
  fireEvent.click(screen.getByRole("dialog").querySelector(".btn-clean")!);
  await settle();
}

const ok = (r: Partial<CleanResult> = {}): CleanResult => ({ success: true, reclaimedBytes: 0, trashedBytes: 0, untouchedPaths: [], errors: [], ...r });
const history = () => JSON.parse(page.local.getItem("tolvaCleanHistory") ?? "[]") as CleanHistoryEntry[];
const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;

describe("the review", () => {
  it("shows a 0-byte selection with its row and the permanent line; Cancel has the focus; Escape closes it", async () => {
    await start("gitRefs", [GIT]);
    await review();
    const dialog = screen.getByRole("dialog", { name: "Review what will be removed" });
    expect([...dialog.querySelectorAll(".clean-confirm-row")].map((r) => r.textContent)).toEqual(["Git Dead Refs2 items", "Total0 B"]);
    expect(text(".clean-confirm-modes")).toBe("Caches are deleted permanently. The apps and tools that made them rebuild them when needed.");
    expect(document.activeElement?.textContent).toBe("Cancel");
    expect(dialog.querySelector<HTMLButtonElement>(".btn-clean")!.disabled).toBe(false);
    fireEvent.keyDown(window, { key: "Escape" });
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(t.fake.commands()).not.toContain("clean_files");
  });

  it("says the Trash is emptied for good, in its own line beside the caches line", async () => {
    await start("trash", [`${H}/.Trash/Screenshots`, SAFARI]);
    await review();
    expect([...document.querySelectorAll(".clean-confirm-modes li")].map((l) => l.textContent)).toEqual([
      "Files in the Trash are deleted permanently. They cannot be restored afterwards.",
      "Caches are deleted permanently. The apps and tools that made them rebuild them when needed.",
    ]);
  });

  it("refuses to open while a duplicate set has every copy ticked, naming the set", async () => {
    await start("system", [SAFARI, ...REPORT]);
    await review();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(page.app().notice).toEqual({ type: "error", text: "Keep at least one copy of report.pdf. Untick one copy, then clean again." });
  });

  it("from Explore Disk lists each picked entry in full, whatever is selected in the results", async () => {
    await start("system", [SAFARI, ...REPORT]);
    const entries = [
      { name: "a.iso", path: `${H}/a.iso`, size: 2_000, type: "file" as const },
      { name: "b", path: `${H}/b`, size: 500, type: "directory" as const },
    ];
    act(() => page.app().open_review("explorer", { entries, picks: new Set([`${H}/a.iso`]) }));
    await settle();
    expect(text(".clean-confirm-note")).toBe(
      "These were picked by hand while browsing, so each one is listed in full below. Nothing selected elsewhere is affected.",
    );
    expect(screen.getByTitle(`${H}/a.iso`)).toBeTruthy();
    await clickClean();
    await settle(600);
    expect(t.fake.argsOf("clean_files")).toEqual([{ paths: [`${H}/a.iso`], trashPaths: [`${H}/a.iso`], ignoreSystemWriteFailures: true, keepPaths: [] }]);
    expect(t.fake.commands()).not.toContain("check_running_apps");
  });
});

describe("the running-apps check", () => {
  it("waits for the user until the apps are closed, then cleans; Cancel cleans nothing", async () => {
    await start("system", [VSCODE, SAFARI]);
    t.fake.answerOnce("check_running_apps", ["VS Code"]);
    await review();
    await clickClean();
    expect(t.fake.argsOf("check_running_apps")).toEqual([{ names: ["VS Code"] }]);
    const dialog = screen.getByRole("dialog", { name: "Close these apps first" });
    expect(dialog.className).toContain("running-warning");
    expect(dialog.textContent).toContain("VS Code");
    expect(page.app().cleanRunning).toBe(true);

    const again = t.fake.hold("check_running_apps");
    fireEvent.click(screen.getByText("Check again"));
    await settle();
    expect(screen.getByText("Checking…").closest("button")!.disabled).toBe(true);
    again.resolve(["VS Code"]);
    await settle();
    expect(screen.getByText("Check again")).toBeTruthy();
    expect(t.fake.commands()).not.toContain("clean_files");

    fireEvent.click(screen.getByText("Check again"));
    await settle(600);
    expect(t.fake.argsOf("clean_files")).toHaveLength(1);
    expect(page.app().activeTab).toBe("success");
  });

  it("Check again asks about the reviewed goal's apps, whichever goal is open meanwhile", async () => {
    await start("system", [VSCODE]);
    t.fake.answerOnce("check_running_apps", ["VS Code"]);
    await review();
    await clickClean();
    act(() => page.app().open_goal("clutter"));
    t.fake.answerOnce("check_running_apps", ["VS Code"]);
    fireEvent.click(screen.getByText("Check again"));
    await settle();
    expect(t.fake.argsOf("check_running_apps")).toEqual([{ names: ["VS Code"] }, { names: ["VS Code"] }]);
    expect(t.fake.commands()).not.toContain("clean_files");
  });

  it("closing the dialog ends the road without a clean", async () => {
    await start("system", [VSCODE]);
    t.fake.answer("check_running_apps", ["VS Code"]);
    await review();
    await clickClean();
    fireEvent.click(screen.getByText("Cancel"));
    await settle(1000);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(t.fake.commands()).not.toContain("clean_files");
    expect(page.app().cleanRunning).toBe(false);
  });

  it("the clean sends what the review showed: a goal opened or a tick made while the check runs adds nothing, an untick is honoured", async () => {
    const SPOTIFY = `${H}/Library/Caches/com.spotify.client`;
    await start("system", [SAFARI, VSCODE, MOVIE]);
    const check = t.fake.hold("check_running_apps");
    await review();
    await clickClean();
    // Between the review's Clean and the clean there is no dialog: the page is usable.
    act(() => {
      page.app().setSelectedPaths(new Set([VSCODE, MOVIE, SPOTIFY]));
      page.app().open_goal("clutter");
    });
    check.resolve([]);
    await settle(600);
    expect(t.fake.argsOf("clean_files")).toEqual([{ paths: [VSCODE], trashPaths: [], ignoreSystemWriteFailures: true, keepPaths: [] }]);
    expect([...page.app().selectedPaths].sort()).toEqual([MOVIE, SPOTIFY].sort());
  });

  it("a check that fails counts as nothing running", async () => {
    await start("system", [VSCODE]);
    vi.spyOn(console, "error").mockImplementation(() => {});
    t.fake.reject("check_running_apps", "no tool");
    await review();
    await clickClean();
    await settle(600);
    expect(t.fake.commands()).toContain("clean_files");
  });
});

describe("run_clean", () => {
  it("shows progress, stays up 600 ms, then records, trims, re-reads the disk and shows the summary", async () => {
    t.fake.answerOnce("get_disk_status", { ...defaultDiskStatus, free: 100_000_000_000 });
    await start("system", [SAFARI, MOVIE], { ...QUIET_LOCAL, tolvaCleanHistory: "not json" });
    const clean = t.fake.hold("clean_files");
    await review();
    await clickClean();
    expect(page.app().activeTab).toBe("cleaning");
    expect(text(".cleaning-sub")).toBe("Removing selected files...");
    expect(text(".scanning-path")).toBe("Preparing...");
    act(() => t.fake.emit("clean-progress", { current: 1, total: 1, path: SAFARI, bytesReclaimed: 0 }));
    expect(text(".scanning-path")).toBe(SAFARI);
    expect(text(".scan-progress-meta")).toBe("Removing 1 of 1 items");

    clean.resolve(ok({ reclaimedBytes: 120_000_000 }));
    await settle(599);
    expect(page.app().activeTab).toBe("cleaning");
    expect(text(".cleaning-sub")).toBe("Finishing up...");
    await settle(1);
    expect(page.app().activeTab).toBe("success");
    expect(t.fake.subscriptions).toContain("clean-progress");
    expect(t.fake.commands().filter((c) => c === "get_disk_status")).toHaveLength(2);

    expect(text(".success-size")).toBe("120 MB");
    expect(text(".success-title")).toBe("freed on your Mac");
    expect(text(".success-disk-label")).toBe("Free space 100 GB → 120 GB");
    expect(document.querySelector(".success-trash-box")).toBeNull();

    const h = history();
    expect(h).toHaveLength(1);
    expect(h[0]).toMatchObject({ freedBytes: 120_000_000, trashedBytes: 0, items: [{ path: SAFARI, mode: "deleted" }], failed: 0 });
    // The goal's own selection is gone; the large file of another goal stays ticked.
    expect(JSON.parse(page.session.getItem("selectedPaths")!)).toEqual([MOVIE]);
    const stored = JSON.parse(page.session.getItem("scanResults")!) as ScanResults;
    expect(stored.systemJunk.items[0].subItems.map((s) => s.path)).toEqual([`${H}/Library/Caches/com.spotify.client`]);
    expect(page.app().cleanRunning).toBe(false);
  });

  it("snapshots only: no clean_files, the administrator line, the left-in-place list and an entry without items", async () => {
    await start("snapshots", [`snapshot://${SNAP}`]);
    const snapshots = t.fake.hold("delete_snapshots");
    await review();
    await clickClean();
    expect(text(".cleaning-sub")).toBe("Waiting for administrator approval to remove snapshots...");
    expect(document.querySelector(".scanning-path")).toBeNull();
    expect(document.querySelector(".scan-progress-meta")).toBeNull();
    expect((document.querySelector(".scan-progress-bar-fill") as HTMLElement).style.width).toBe("100%");
    snapshots.resolve(ok({ success: false, errors: [{ path: `snapshot://${SNAP}`, error: "Deletion cancelled (admin password not provided)" }] }));
    await settle(600);
    expect(t.fake.argsOf("delete_snapshots")).toEqual([{ ids: [SNAP] }]);
    expect(t.fake.commands()).not.toContain("clean_files");
    expect(page.app().activeTab).toBe("success");
    expect(text(".success-size")).toBe("0 B");
    expect(text(".cleanup-warning-box")).toContain("1 item was left in place:");
    expect(text(".cleanup-error-list")).toBe(`${SNAP} Deletion cancelled (admin password not provided)`);
    expect(history()[0]).toMatchObject({ items: [], failed: 1 });
    expect(JSON.parse(page.session.getItem("selectedPaths")!)).toEqual([`snapshot://${SNAP}`]);
  });

  it.each([
    { name: "a rejected clean_files", script: () => t.fake.reject("clean_files", "Could not find HOME directory"), notice: "Failed to clean files: Could not find HOME directory", wait: 0 },
    { name: "a rejected delete_snapshots", script: () => t.fake.reject("delete_snapshots", "Invalid snapshot id: x"), notice: "Failed to clean files: Invalid snapshot id: x", wait: 0 },
    { name: "a result with success false", script: () => t.fake.answer("clean_files", ok({ success: false })), notice: "Cleanup encountered an error. Nothing was removed.", wait: 600 },
  ])("$name: the notice, back to the results, nothing recorded or trimmed", async ({ script, notice, wait }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await start("gitRefs", [MOVIE, `snapshot://${SNAP}`]);
    const before = page.session.getItem("scanResults");
    script();
    await review();
    await clickClean();
    await settle(wait);
    expect(page.app().notice).toEqual({ type: "error", text: notice });
    expect(page.app().activeTab).toBe("results");
    expect(page.local.getItem("tolvaCleanHistory")).toBeNull();
    expect(page.session.getItem("scanResults")).toBe(before);
    expect(JSON.parse(page.session.getItem("selectedPaths")!)).toEqual([MOVIE, `snapshot://${SNAP}`]);
    expect(page.app().cleanRunning).toBe(false);
    // The clean's event subscription ended with it.
    expect(t.fake.subscriptions.filter((s) => s === "clean-progress")).toHaveLength(1);
  });
});

describe("one clean at a time", () => {
  it("while a clean runs no review opens and no second clean starts; a tick made meanwhile survives the trim", async () => {
    await start("downloads", [SETUP, MOVIE]);
    const clean = t.fake.hold("clean_files");
    await review();
    await clickClean();
    expect(page.app().cleanRunning).toBe(true);
    await review();
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(() => page.app().confirm_clean());
    expect(t.fake.argsOf("clean_files")).toHaveLength(1);

    // The sidebar leads elsewhere while the clean runs: no scan and no clean can start there.
    act(() => page.app().showScreen("dashboard"));
    expect(screen.getByText("Scan Again").closest("button")!.disabled).toBe(true);
    act(() => {
      page.app().showScreen("results");
      page.app().setSelectedPaths(new Set([SETUP, MOVIE, SAFARI]));
    });
    expect(document.querySelector<HTMLButtonElement>(".results-footer .btn-clean")!.disabled).toBe(true);
    clean.resolve(ok({ trashedBytes: 38_000_000 }));
    await settle(600);
    expect(page.app().activeTab).toBe("success");
    expect(t.fake.argsOf("clean_files")[0]).toMatchObject({ paths: [MOVIE, SETUP], trashPaths: [MOVIE, SETUP] });
    expect([...page.app().selectedPaths]).toEqual([SAFARI]);
  });
});

describe("the success screen's Trash box", () => {
  async function trashOnly() {
    await start("downloads", [SETUP]);
    t.fake.answer("clean_files", ok({ trashedBytes: 38_000_000 }));
    await review();
    await clickClean();
    await settle(600);
  }

  it("a Trash-only clean, then Empty Trash now frees it in place", async () => {
    await trashOnly();
    expect(text(".success-size")).toBe("38 MB");
    expect(text(".success-title")).toBe("moved to the Trash on your Mac");
    expect(text(".success-trash-box p")).toBe(
      "Your files are in the Trash, so you can still restore them. That space comes back once the Trash is emptied.",
    );
    const emptied = t.fake.hold("empty_trash");
    fireEvent.click(screen.getByText("Empty Trash now"));
    await settle();
    expect(screen.getByText("Emptying…").closest("button")!.disabled).toBe(true);
    emptied.resolve(40_000_000);
    await settle();
    expect(text(".success-size")).toBe("40 MB");
    expect(text(".success-title")).toBe("freed on your Mac");
    expect(document.querySelector(".success-trash-box")).toBeNull();
    expect(history()[0]).toMatchObject({ freedBytes: 0, trashedBytes: 38_000_000 });
  });

  it("Empty Trash now sends the keep list, so what it holds stays in the Trash", async () => {
    const keep = [`${H}/.local/share/Trash/files/kept`];
    await start("downloads", [SETUP], { ...QUIET_LOCAL, tolvaSettings: JSON.stringify({ keepPaths: keep }) });
    t.fake.answer("clean_files", ok({ trashedBytes: 38_000_000 }));
    await review();
    await clickClean();
    await settle(600);
    t.fake.answer("empty_trash", 1_000);
    fireEvent.click(screen.getByText("Empty Trash now"));
    await settle();
    expect(t.fake.argsOf("empty_trash")).toEqual([{ keepPaths: keep }]);
  });

  it("on Linux the lines under the amount name the computer, not a Mac", async () => {
    t.fake.setPlatform(linuxPlatform);
    await trashOnly();
    expect(text(".success-title")).toBe("moved to the Trash on your computer");
    t.fake.answer("empty_trash", 40_000_000);
    fireEvent.click(screen.getByText("Empty Trash now"));
    await settle();
    expect(text(".success-title")).toBe("freed on your computer");
  });

  it("a refused emptying shows the core's text and enables the button again", async () => {
    await trashOnly();
    const refusal =
      "macOS blocked access to the Trash. Give Tolva Full Disk Access in System Settings → Privacy & Security, or empty the Trash from the Dock.";
    t.fake.reject("empty_trash", refusal);
    fireEvent.click(screen.getByText("Empty Trash now"));
    await settle();
    expect(page.app().notice).toEqual({ type: "error", text: refusal });
    expect(screen.getByText("Empty Trash now").closest("button")!.disabled).toBe(false);
    expect(text(".success-size")).toBe("38 MB");
  });

  it("a mixed clean names the trashed bytes; seven left in place list six and offer the rest", async () => {
    await start("downloads", [SETUP]);
    const errors = Array.from({ length: 7 }, (_, i) => ({ path: `${H}/Downloads/f${i}`, error: "In use" }));
    t.fake.answer("clean_files", ok({ reclaimedBytes: 5_000_000, trashedBytes: 38_000_000, errors }));
    await review();
    await clickClean();
    await settle(600);
    expect(text(".success-size")).toBe("5 MB");
    expect(text(".success-trash-box p")).toBe(
      "38 MB of your own files went to the Trash, so you can still restore them. That space comes back once the Trash is emptied.",
    );
    expect(text(".cleanup-warning-body > div")).toBe("7 items were left in place:");
    expect(document.querySelectorAll(".cleanup-error-path")).toHaveLength(6);
    expect(text(".cleanup-error-more")).toBe("and 1 more. Show all");
    fireEvent.click(screen.getByText("Show all"));
    await settle();
    expect(document.querySelectorAll(".cleanup-error-path")).toHaveLength(7);
    fireEvent.click(screen.getByText("Done"));
    await settle();
    expect(page.app().activeTab).toBe("dashboard");
  });
});

describe("the header after a clean", () => {
  it("a scan, Review & Clean, the clean: the success screen's meter shows the results left and the free space read after the clean", async () => {
    page = renderPage();
    await settle();
    t.fake.answer("start_scan", fullScanResults());
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    const before = [text(".header-storage-free"), text(".header-storage-total")];
    fireEvent.click(screen.getByText("Review & Clean"));
    await settle();
    t.fake.answer("clean_files", ok({ reclaimedBytes: 5_000_000_000 }));
    t.fake.answer("get_disk_status", { ...defaultDiskStatus, free: 125_000_000_000 });
    fireEvent.click(document.querySelector(".results-footer .btn-clean")!);
    await settle();
    await clickClean();
    await settle(600);
    expect(page.app().activeTab).toBe("success");
    expect(before).toEqual(["13 GB safe to clean", "120 GB free"]);
    // What the clean left: the developer findings that are not ticked for you.
    expect([text(".header-storage-free"), text(".header-storage-total")]).toEqual(["8 GB safe to clean", "125 GB free"]);
    expect(text(".success-disk-label")).toBe("Free space 120 GB → 125 GB");
  });

  it("a folder moved to the Trash from Explore Disk takes the findings inside it out of the results, the header's figure and the ticks", async () => {
    await start("system", [SAFARI, VSCODE]);
    expect(text(".header-storage-free")).toBe("13 GB safe to clean");
    const caches = `${H}/Library/Caches`;
    t.fake.answer("clean_files", ok({ trashedBytes: 1_000_000_000 }));
    act(() => page.app().open_review("explorer", { entries: [{ name: "Caches", path: caches, size: 1_000_000_000, type: "directory" }], picks: new Set([caches]) }));
    await settle();
    await clickClean();
    await settle(600);
    expect(page.app().activeTab).toBe("success");
    const left = JSON.parse(page.session.getItem("scanResults")!) as ScanResults;
    expect(left.systemJunk.items[0].subItems.map((s) => s.path).filter((p) => p.startsWith(`${caches}/`))).toEqual([]);
    expect(text(".header-storage-free")).not.toBe("13 GB safe to clean");
    expect([...page.app().selectedPaths]).toEqual([VSCODE]);
  });
});
