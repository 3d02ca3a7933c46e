// @vitest-environment happy-dom
import { fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { ScanSteps } from "../model/categories";
import { default_selection } from "../model/scan";
import { startupVolume } from "../test/fakeCommands";
import { FIXTURE_HOME, emptyScanResults, fullScanResults } from "../test/fixtures";
import { pageTests, renderPage, settle, type Page } from "../test/page";
import type { VolumeInfo } from "../model/types";

const t = pageTests();

const scanCalls = () => t.fake.commands().filter((c) => c === "start_scan").length;
const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;

async function startedPage(seed?: Parameters<typeof renderPage>[0]): Promise<Page> {
  const page = renderPage(seed);
  await settle();
  return page;
}

describe("begin_scan", () => {
  it("starts at once with only the startup disk, sending the settings", async () => {
    const page = await startedPage({ local: { tolvaSettings: { keepPaths: ["/Users/test/keep"], scanSnapshots: true }, tolvaTourSeen: "1" } });
    const held = t.fake.hold("start_scan");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(document.querySelector(".volume-picker")).toBeNull();
    expect(t.fake.argsOf("start_scan")).toEqual([{ skipNodeModules: true, scanSnapshots: true, keepPaths: ["/Users/test/keep"] }]);
    expect(page.app().activeTab).toBe("scanning");
    expect(page.session.getItem("activeTab")).toBe("scanning");
    held.resolve(emptyScanResults());
    await settle();
    expect(page.app().activeTab).toBe("dashboard");
  });

  it("starts without the picker when the disks cannot be listed", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await startedPage();
    t.fake.reject("list_volumes", "no disks");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(scanCalls()).toBe(1);
    expect(log).toHaveBeenCalledWith("Could not list disks:", "no disks");
  });

  describe("disk picker", () => {
    const data: VolumeInfo = { path: "/Volumes/Data", name: "Data", isStartup: false, isExternal: true, total: 2e12, free: 1.5e12, selected: true };
    const stick: VolumeInfo = { path: "/Volumes/Stick", name: "Stick", isStartup: false, isExternal: false, total: 0, free: 0, selected: false };

    async function openPicker(): Promise<Page> {
      const page = await startedPage();
      t.fake.answer("list_volumes", [startupVolume, data, stick]);
      fireEvent.click(screen.getByText("Start Scan"));
      await settle();
      return page;
    }

    it("lists the disks, the startup disk locked, the chosen ones ticked", async () => {
      await openPicker();
      const rows = [...document.querySelectorAll(".volume-row")];
      expect(rows.map((r) => r.textContent)).toEqual([
        "Macintosh HDStartup disk — always scanned120 GB free",
        "DataExternal — /Volumes/Data1.5 TB free",
        "StickInternal — /Volumes/Stick",
      ]);
      expect(rows[0].classList.contains("locked")).toBe(true);
      const boxes = rows.map((r) => r.querySelector("input")!);
      expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([[true, true], [true, false], [false, false]]);
      expect(scanCalls()).toBe(0);
    });

    it.each([
      ["Cancel", () => fireEvent.click(screen.getAllByText("Cancel")[0])],
      ["×", () => fireEvent.click(document.querySelector(".modal-close")!)],
      ["the backdrop", () => fireEvent.click(document.querySelector(".modal-overlay")!)],
    ])("closed with %s: nothing is sent and the screen stays", async (_, close) => {
      const page = await openPicker();
      t.fake.clearLog();
      close();
      await settle();
      expect(document.querySelector(".volume-picker")).toBeNull();
      expect(t.fake.commands()).toEqual([]);
      expect(page.app().activeTab).toBe("dashboard");
    });

    it("Escape does not close it", async () => {
      await openPicker();
      fireEvent.keyDown(window, { key: "Escape" });
      await settle();
      expect(document.querySelector(".volume-picker")).not.toBeNull();
    });

    it("sends the ticked disks, then scans; an empty choice is sent as an empty list", async () => {
      await openPicker();
      fireEvent.click(screen.getByText("Stick"));
      fireEvent.click(screen.getByText("Data"));
      // The startup disk's row does nothing.
      fireEvent.click(screen.getByText("Macintosh HD"));
      fireEvent.click(document.querySelector(".volume-picker .btn-scan-main")!);
      await settle();
      expect(t.fake.argsOf("set_selected_volumes")).toEqual([{ paths: ["/Volumes/Stick"] }]);
      expect(t.fake.commands().indexOf("start_scan")).toBeGreaterThan(t.fake.commands().indexOf("set_selected_volumes"));

      t.fake.clearLog();
      fireEvent.click(screen.getByText("Scan Again"));
      await settle();
      fireEvent.click(screen.getByText("Data"));
      fireEvent.click(document.querySelector(".volume-picker .btn-scan-main")!);
      await settle();
      expect(t.fake.argsOf("set_selected_volumes")).toEqual([{ paths: [] }]);
    });

    it("a failed disk choice shows a notice and the scan starts all the same", async () => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      const page = await openPicker();
      t.fake.reject("set_selected_volumes", "disk full");
      fireEvent.click(document.querySelector(".volume-picker .btn-scan-main")!);
      await settle();
      expect(page.app().notice).toEqual({ type: "error", text: "Could not apply the disk selection: disk full" });
      expect(scanCalls()).toBe(1);
    });
  });
});

describe("scanning screen", () => {
  it("shows the step, the path and bytes, the counter and the bar", async () => {
    await startedPage();
    t.fake.hold("start_scan");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(text(".scanning-headline")).toBe("Initializing scanner...");
    expect(text(".scanning-path")).toBe("Ready to scan files...");
    const bar = document.querySelector<HTMLElement>('[role="progressbar"]')!;
    const fill = () => document.querySelector<HTMLElement>(".scan-progress-bar-fill")!.style.width;

    t.fake.emit("scan-status", ScanSteps[0]);
    await settle();
    expect(text(".scan-progress-meta")).toBe("Step 1 of 23 · 0 B checked");
    expect([bar.getAttribute("aria-valuenow"), fill()]).toEqual(["0", "3%"]);

    t.fake.emit("scan-progress", { path: `${FIXTURE_HOME}/Library/Caches`, bytesScanned: 1_500_000 });
    t.fake.emit("scan-progress", { path: "", bytesScanned: 0 });
    t.fake.emit("scan-status", ScanSteps[5]);
    t.fake.emit("scan-status", ScanSteps[3]);
    await settle();
    expect(text(".scanning-headline")).toBe(ScanSteps[3]);
    expect(text(".scanning-path")).toBe(`${FIXTURE_HOME}/Library/Caches`);
    expect(text(".scan-progress-meta")).toBe("Step 6 of 23 · 1.5 MB checked");

    t.fake.emit("scan-status", "Looking somewhere new...");
    await settle();
    expect(text(".scanning-headline")).toBe("Looking somewhere new...");
    expect(text(".scan-progress-meta")).toBe("Step 6 of 23 · 1.5 MB checked");

    t.fake.emit("scan-status", ScanSteps[22]);
    await settle();
    expect(text(".scan-progress-meta")).toBe("Step 23 of 23 · 1.5 MB checked");
    expect(bar.getAttribute("aria-valuenow")).toBe("96");
  });
});

describe("the end of a scan", () => {
  it("stores the results and the preselection and opens the dashboard", async () => {
    const page = await startedPage({ session: { resultsTab: "leftovers" } });
    t.fake.answer("start_scan", fullScanResults());
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    const want = default_selection(fullScanResults());
    expect(page.app().activeTab).toBe("dashboard");
    expect(page.app().resultsTab).toBe("system");
    expect(page.app().selectedPaths).toEqual(want);
    expect(JSON.parse(page.session.getItem("scanResults")!)).toEqual(fullScanResults());
    expect(new Set(JSON.parse(page.session.getItem("selectedPaths")!))).toEqual(want);
    expect(t.fake.subscriptions).toEqual(expect.arrayContaining(["scan-progress", "scan-status"]));
    expect(t.fake.listenerCount("scan-status") + t.fake.listenerCount("scan-progress")).toBe(0);
  });

  it("does not tick what the keep list holds", async () => {
    const kept = `${FIXTURE_HOME}/Library/Caches/com.apple.Safari/keep-me`;
    const page = await startedPage({ local: { tolvaSettings: { keepPaths: [kept] }, tolvaTourSeen: "1" } });
    t.fake.answer("start_scan", fullScanResults());
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(page.app().selectedPaths.has(`${FIXTURE_HOME}/Library/Caches/com.apple.Safari`)).toBe(false);
    expect(page.app().selectedPaths.has(`${FIXTURE_HOME}/Library/Caches/com.spotify.client`)).toBe(true);
  });

  it("clears the old results and selection before the first await", async () => {
    const page = await startedPage({ session: { scanResults: fullScanResults(), selectedPaths: ["/x"] } });
    t.fake.hold("start_scan");
    fireEvent.click(screen.getByText("Scan Again"));
    await settle();
    expect(page.session.getItem("scanResults")).toBeNull();
    expect(page.app().scanResults).toBeNull();
    expect(page.app().selectedPaths.size).toBe(0);
  });

  it("a scan asked for by a goal opens that goal's results without a filter", async () => {
    const page = await startedPage();
    page.app().open_goal("clutter");
    await settle();
    expect(screen.getByRole("heading", { name: "No scan data yet" })).toBeTruthy();
    t.fake.answer("start_scan", fullScanResults());
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(page.app().activeTab).toBe("results");
    expect(page.app().activeGoal).toBe("clutter");
    expect(page.app().activeFilters.size).toBe(0);
    expect(page.app().resultsTab).toBe("largeFiles");
  });

  it("a failure shows a notice and the dashboard; the core's own cancel shows nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const page = await startedPage();
    t.fake.reject("start_scan", "Could not find HOME directory");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(page.app().notice).toEqual({ type: "error", text: "Scan failed: Could not find HOME directory" });
    expect(page.app().activeTab).toBe("dashboard");

    page.app().dismissNotice();
    t.fake.reject("start_scan", "cancelled");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    expect(page.app().notice).toBeNull();
    expect(page.app().activeTab).toBe("dashboard");
  });
});

describe("one run at a time", () => {
  async function startThenCancel() {
    const page = await startedPage();
    const first = t.fake.hold("start_scan");
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    fireEvent.click(screen.getByText("Cancel"));
    await settle();
    return { page, first };
  }

  it("Cancel goes back to the dashboard at once; the late answer is dropped", async () => {
    const { page, first } = await startThenCancel();
    expect(t.fake.commands()).toContain("cancel_scan");
    expect(page.app().activeTab).toBe("dashboard");
    first.resolve(fullScanResults());
    await settle();
    expect(page.app().scanResults).toBeNull();
    expect(page.app().selectedPaths.size).toBe(0);
    expect(page.session.getItem("scanResults")).toBeNull();
    expect(page.app().notice).toBeNull();
  });

  // The core clears a cancel when the next run starts, so the first run may
  // still end with partial results, or with "cancelled".
  it.each<[string, (first: ReturnType<typeof t.fake.hold<"start_scan">>) => void]>([
    ["partial results", (first) => first.resolve(fullScanResults())],
    ["cancelled", (first) => first.reject("cancelled")],
  ])("Cancel, then Start Scan at once: the first run's answer (%s) arriving after the second started counts for nothing", async (_, end) => {
    const { page, first } = await startThenCancel();
    fireEvent.click(screen.getByText("Start Scan"));
    const second = t.fake.hold("start_scan");
    await settle();
    expect(scanCalls()).toBe(2);
    expect(page.app().activeTab).toBe("scanning");

    end(first);
    await settle();
    expect(page.app().activeTab).toBe("scanning");
    expect(page.app().scanResults).toBeNull();
    expect(page.app().selectedPaths.size).toBe(0);
    expect(page.session.getItem("scanResults")).toBeNull();
    expect(page.app().notice).toBeNull();
    // The second run's own events still count.
    t.fake.emit("scan-status", ScanSteps[2]);
    await settle();
    expect(text(".scan-progress-meta")).toBe("Step 3 of 23 · 0 B checked");

    const complete = emptyScanResults();
    complete.trash = { size: 5, items: [] };
    second.resolve(complete);
    await settle();
    expect(page.app().activeTab).toBe("dashboard");
    expect(page.app().scanResults).toEqual(complete);
  });

  it("while a scan runs, Start Scan and Scan Again start no second one", async () => {
    const page = await startedPage({ session: { scanResults: fullScanResults() } });
    t.fake.hold("start_scan");
    fireEvent.click(screen.getByText("Scan Again"));
    await settle();
    page.app().showScreen("dashboard");
    await settle();
    // The dashboard shows the before-scan face during a run: its Start Scan goes back to the run.
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    await page.app().begin_scan();
    await page.app().run_scan();
    await settle();
    expect(scanCalls()).toBe(1);
    expect(page.app().activeTab).toBe("scanning");
  });

  it("a second click while the disks are being listed starts one scan", async () => {
    await startedPage();
    const volumes = t.fake.hold("list_volumes");
    fireEvent.click(screen.getByText("Start Scan"));
    fireEvent.click(screen.getByText("Start Scan"));
    await settle();
    volumes.resolve([startupVolume]);
    await settle();
    expect(t.fake.commands().filter((c) => c === "list_volumes")).toHaveLength(1);
    expect(scanCalls()).toBe(1);
  });
});
