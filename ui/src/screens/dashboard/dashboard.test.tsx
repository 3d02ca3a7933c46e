// @vitest-environment happy-dom
import { fireEvent, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { emptyScanResults, fullScanResults } from "../../test/fixtures";
import { QUIET_LOCAL, pageTests, renderPage, settle } from "../../test/page";
import type { ScanResults } from "../../model/types";

const t = pageTests();

const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const GB = 1_000_000_000;

describe("storage meter", () => {
  it("before the first disk status: zeros and no purgeable line", async () => {
    t.fake.hold("get_disk_status");
    renderPage();
    await settle();
    expect(texts(".header-storage-labels span")).toEqual(["0 B free", "0% of 0 B"]);
    expect(document.querySelector(".header-storage-track")!.getAttribute("aria-label")).toBe("Disk 0% used");
    expect(document.querySelector(".header-storage")!.getAttribute("data-tour")).toBe("storage");
    expect(document.querySelector(".header-purgeable")).toBeNull();
  });

  it("500 GB with 312.5 GB used, and the purgeable line with its popover from 1 GiB", async () => {
    t.fake.answer("get_disk_status", { total: 500 * GB, free: 187.5 * GB, used: 312.5 * GB, percentageUsed: 62.5, purgeable: 1_073_741_824 });
    renderPage();
    await settle();
    expect(texts(".header-storage-labels span")).toEqual(["187.5 GB free", "63% of 500 GB"]);
    const widths = [...document.querySelectorAll<HTMLElement>(".header-storage-segment")].map((s) => s.style.width);
    expect(widths).toEqual(["62.5%", "37.5%"]);
    expect(document.querySelector(".header-storage")!.getAttribute("title")).toBe("312.5 GB of 500 GB used · 187.5 GB free");
    expect(text(".header-purgeable span")).toBe("+1.1 GB macOS can free on its own");
    const popover = document.getElementById("purgeable-info")!;
    expect(popover.getAttribute("role")).toBe("dialog");
    expect(popover.getAttribute("aria-label")).toBe("Purgeable space");
    expect(screen.getByLabelText("What is purgeable space?")).toBeTruthy();
  });

  it("one byte under 1 GiB shows no line and no popover", async () => {
    t.fake.answer("get_disk_status", { total: 500 * GB, free: 100 * GB, used: 400 * GB, percentageUsed: 80, purgeable: 1_073_741_823 });
    renderPage();
    await settle();
    expect(document.querySelector(".header-purgeable")).toBeNull();
    expect(document.getElementById("purgeable-info")).toBeNull();
  });

  it("after a scan: what is safe to clean, by category", async () => {
    const r: ScanResults = { ...emptyScanResults(), systemJunk: { size: 3 * GB, items: [] }, appJunk: { size: GB, items: [] } };
    renderPage({ session: { scanResults: r } });
    await settle();
    expect(texts(".header-storage-labels span")[0]).toBe("4 GB safe to clean");
    const segs = [...document.querySelectorAll<HTMLElement>(".header-storage-segment")];
    expect(segs.map((s) => [s.style.width, s.getAttribute("title")])).toEqual([["75%", "System: 3 GB"], ["25%", "General Apps: 1 GB"]]);
  });
});

describe("dashboard before a scan", () => {
  it("invites a scan; every card reads Ready and starts a scan", async () => {
    const page = renderPage();
    await settle();
    expect(text(".scan-hero-title")).toBe("Reclaim your disk space");
    expect(document.querySelector('[data-tour="scan"]')!.textContent).toBe("Start Scan");
    const cards = document.querySelectorAll(".card-widget");
    expect(cards).toHaveLength(18);
    expect(texts(".widget-size").every((t) => t === "Ready")).toBe(true);
    expect(document.querySelector(".card-review-badge")).toBeNull();
    expect(document.querySelector(".cards-all-clear")).toBeNull();
    t.fake.hold("start_scan");
    fireEvent.click(cards[7]);
    await settle();
    expect(t.fake.commands().filter((c) => c === "list_volumes" || c === "start_scan")).toEqual(["list_volumes", "start_scan"]);
    expect(page.app().activeTab).toBe("scanning");
  });
});

describe("dashboard after a scan", () => {
  it("the full fixture: hero, badges and the card's goal", async () => {
    const page = renderPage({ session: { scanResults: fullScanResults() } });
    await settle();
    expect(text(".scan-hero-title")).toMatch(/ safe to clean$/);
    expect(text(".scan-hero-sub")).toMatch(
      /^[\d.]+ [KMG]?B of caches your apps and tools rebuild on their own, across 4 categories, and [\d.]+ [KMG]?B of files in the Trash, which are deleted permanently\. Plus .+ of your own files worth a look\.$/,
    );
    expect(document.querySelector(".scan-hero-sub b")!.textContent).toMatch(/ GB$/);
    const card = (label: string) => [...document.querySelectorAll(".card-widget")].find((c) => c.querySelector(".widget-title")!.textContent === label)!;
    expect(card("Trash").querySelector(".card-review-badge")).toBeNull();
    expect(card("Startup Items").querySelector(".widget-size")!.textContent).toBe("1 item");
    expect(card("Local Snapshots").querySelector(".widget-size")!.textContent).toBe("2 snapshots");
    const badge = card("Startup Items").querySelector(".card-review-badge")!;
    expect([badge.textContent, badge.getAttribute("title")]).toEqual(["Review", "Your own files: review before removing"]);
    expect(card("Trash").getAttribute("title")).toBe("Files sitting in your Trash, ready to be removed for good.");
    expect(card("Trash").classList.contains("trash")).toBe(true);

    fireEvent.click(card("Stale Downloads"));
    await settle();
    expect(page.app().activeTab).toBe("results");
    expect(page.app().activeGoal).toBe("clutter");
    expect(page.app().resultsTab).toBe("downloads");
    expect([...page.app().activeFilters]).toEqual(["downloads"]);
    expect(t.fake.commands()).not.toContain("start_scan");
  });

  it("Review & Clean opens the current goal's results and never changes the goal", async () => {
    const page = renderPage({ session: { scanResults: fullScanResults(), resultsTab: "leftovers" } });
    await settle();
    fireEvent.click(screen.getByText("Review & Clean"));
    await settle();
    expect([page.app().activeTab, page.app().activeGoal, page.app().resultsTab]).toEqual(["results", "applications", "leftovers"]);
  });

  it("a scan that found nothing: no cards, and the line names three and the rest", async () => {
    renderPage({ session: { scanResults: emptyScanResults() } });
    await settle();
    expect(text(".scan-hero-title")).toBe("0 B safe to clean");
    expect(text(".scan-hero-sub")).toBe("Caches your apps and tools rebuild on their own, across 0 categories.");
    expect(document.querySelectorAll(".card-widget")).toHaveLength(0);
    expect(text(".cards-all-clear")).toBe("Also checked, nothing to clean: System, Developer & IDEs, AI Desktop Apps and 15 more");
    expect(document.querySelector(".cards-all-clear svg")!.getAttribute("aria-hidden")).toBe("true");
    expect(document.querySelector(".cards-all-clear span")!.getAttribute("title")!.split(", ")).toHaveLength(18);
  });
});

describe("Full Disk Access prompt", () => {
  const local = { ...QUIET_LOCAL, tolvaFdaNoticeDismissed: null };
  const seed = () => ({ local: Object.fromEntries(Object.entries(local).filter(([, v]) => v !== null)) as Record<string, string> });

  it("shows only on a known no; Not now dismisses it for good", async () => {
    t.fake.answer("has_full_disk_access", false);
    const page = renderPage(seed());
    await settle();
    const banner = document.querySelector(".monitor-intro")!;
    expect(banner.querySelector(".monitor-intro-badge")!.textContent).toBe("Once");
    expect(banner.querySelector(".monitor-intro-title")!.textContent).toBe("Stop macOS asking on every scan");
    expect(banner.querySelector(".monitor-intro-sub")!.textContent).toBe(
      "Tolva looks through Desktop, Documents, and Downloads, and macOS asks permission for each one separately — every single scan. Give Tolva Full Disk Access once and those prompts stop for good. Tick Tolva in the list that opens, then come back. Nothing is ever deleted without you choosing it.",
    );
    expect(banner.querySelector(".monitor-intro-sub b")!.textContent).toBe("Tolva");
    fireEvent.click(screen.getByText("Not now"));
    await settle();
    expect(document.querySelector(".monitor-intro")).toBeNull();
    expect(page.local.getItem("tolvaFdaNoticeDismissed")).toBe("1");
  });

  it.each<[string, () => void]>([
    ["granted", () => t.fake.answer("has_full_disk_access", true)],
    ["unknown (the read fails)", () => t.fake.reject("has_full_disk_access", "boom")],
  ])("hidden when %s", async (_, script) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    script();
    renderPage(seed());
    await settle();
    expect(document.querySelector(".monitor-intro")).toBeNull();
  });

  it("Open Settings: a failure shows the notice; coming back with access granted hides it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    t.fake.answer("has_full_disk_access", false);
    t.fake.reject("open_full_disk_access_settings", "Could not open System Settings: No such file or directory");
    const page = renderPage(seed());
    await settle();
    fireEvent.click(screen.getByText("Open Settings"));
    await settle();
    expect(page.app().notice).toEqual({
      type: "error",
      text: "Could not open System Settings. Open it yourself and go to Privacy & Security → Full Disk Access, then switch on Tolva.",
    });
    expect(page.local.getItem("tolvaFdaNoticeDismissed")).toBeNull();
    expect(document.querySelector(".monitor-intro")).not.toBeNull();
    t.fake.answer("has_full_disk_access", true);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(document.querySelector(".monitor-intro")).toBeNull();
  });
});

describe("monitoring intro", () => {
  const seed = { local: { ...QUIET_LOCAL, tolvaMonitorIntroSeen: "0" } };

  it("Enable monitoring switches the monitor on and is answered at once", async () => {
    const page = renderPage(seed);
    await settle();
    expect(text(".monitor-intro-title")).toBe("Tolva can watch your disk space");
    const held = t.fake.hold("set_monitor_config");
    fireEvent.click(screen.getByText("Enable monitoring"));
    await settle();
    expect(t.fake.argsOf("set_monitor_config")).toEqual([{ enabled: true }]);
    expect(page.local.getItem("tolvaMonitorIntroSeen")).toBe("1");
    expect(document.querySelector(".monitor-intro")).toBeNull();
    t.fake.clearLog();
    held.resolve({ monitorEnabled: true, thresholdBytes: 0, rearmBytes: 0, renotifyHours: 6, lastNotifiedAt: 0 });
    await settle();
    expect(page.app().monitorEnabled).toBe(true);
    expect(t.fake.commands()).toContain("plugin:autostart|is_enabled");
  });

  it("a failed switch shows the notice and leaves the monitor off", async () => {
    t.fake.reject("set_monitor_config", "disk full");
    const page = renderPage(seed);
    await settle();
    fireEvent.click(screen.getByText("Enable monitoring"));
    await settle();
    expect(page.app().notice).toEqual({
      type: "error",
      text: "Couldn't change disk monitoring: disk full. Try again, or restart Tolva if it keeps failing.",
    });
    expect(page.app().monitorEnabled).toBe(false);
  });

  it("hides while the monitor is on and comes back when it is switched off unanswered", async () => {
    const page = renderPage(seed);
    await settle();
    t.fake.emit("monitor-config-changed", true);
    await settle();
    expect(document.querySelector(".monitor-intro")).toBeNull();
    t.fake.emit("monitor-config-changed", false);
    await settle();
    expect(document.querySelector(".monitor-intro")).not.toBeNull();
    fireEvent.click(screen.getByText("Not now"));
    await settle();
    expect(page.local.getItem("tolvaMonitorIntroSeen")).toBe("1");
    expect(document.querySelector(".monitor-intro")).toBeNull();
  });
});
