// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { AppRoot, Frame } from "./AppRoot";
import { fullScanResults } from "./test/fixtures";
import { installFakeCommands, type FakeCommands } from "./test/fakeCommands";
import { AppContext, useAppState, type App } from "./state/app";
import { createPageStore, memoryStore, type KeyValueStore, type PageStore } from "./state/storage";

let fake: FakeCommands;
let session: KeyValueStore;
let local: KeyValueStore;
let store: PageStore;
let app: App;

/** The real page state and frame, with a handle on the state for the test. */
function Harness({ store }: { store: PageStore }) {
  app = useAppState(store);
  return (
    <AppContext.Provider value={app}>
      <Frame />
    </AppContext.Provider>
  );
}

/** Lets pending answers, bindings and effects settle (fake time moves by `ms`). */
async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const coreCommands = () => fake.commands().filter((c) => !c.startsWith("plugin:"));

beforeAll(async () => {
  // Loaded once here so that the page's lazy imports of them resolve at once.
  await import("./bindings/app");
  await import("./bindings/autostart");
});

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeCommands();
  session = memoryStore();
  local = memoryStore();
  store = createPageStore(session, local);
  document.documentElement.removeAttribute("data-theme");
});

afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("reaches the core in its order, and the rest follows as answers arrive", async () => {
    const monitor = fake.hold("get_monitor_config");
    const prescan = fake.hold("get_prescan_status");
    render(<Harness store={store} />);
    expect(coreCommands()).toEqual(["get_monitor_config", "get_prescan_status", "has_full_disk_access", "get_disk_status"]);
    await settle();
    // The version once its binding has loaded; nothing waits on the held answers.
    expect(fake.commands()).toContain("plugin:app|version");
    expect(fake.commands()).not.toContain("plugin:autostart|is_enabled");
    expect(fake.subscriptions).toEqual([]);

    monitor.resolve({ monitorEnabled: true, thresholdBytes: 0, rearmBytes: 0, renotifyHours: 6, lastNotifiedAt: 0 });
    await settle();
    expect(fake.commands().indexOf("plugin:autostart|is_enabled")).toBeGreaterThan(-1);
    expect(fake.subscriptions).toEqual(["monitor-config-changed"]);

    prescan.resolve({ enabled: true, active: false, indexedDirs: 5, lastRunAt: 0, currentPath: "" });
    await settle();
    expect(fake.subscriptions).toEqual(["monitor-config-changed", "prescan-active", "prescan-progress"]);
    expect(app.monitorEnabled).toBe(true);
    expect(app.prescan.indexedDirs).toBe(5);
    expect(app.appVersion).toBe("0.9.14");
  });

  it("writes the default settings and the view state on a first start", async () => {
    render(<Harness store={store} />);
    await settle();
    expect(JSON.parse(local.getItem("tolvaSettings")!)).toEqual({
      skipNodeModules: true,
      ignoreSystemWriteFailures: true,
      scanSnapshots: false,
      keepPaths: [],
    });
    expect(session.getItem("scanResults")).toBeNull();
    expect(session.getItem("activeTab")).toBe("dashboard");
    expect(session.getItem("resultsTab")).toBe("system");
    expect(session.getItem("selectedPaths")).toBe("[]");
    expect(app.tourOpen).toBe(true);
    expect(app.theme).toBe("system");
  });

  it("keeps unknown stored settings fields when it writes the record back", async () => {
    local.setItem("tolvaSettings", '{"keepPaths":"/Users/test","later":{"x":1}}');
    render(<Harness store={store} />);
    await settle();
    expect(JSON.parse(local.getItem("tolvaSettings")!)).toEqual({
      later: { x: 1 },
      keepPaths: [],
      skipNodeModules: true,
      ignoreSystemWriteFailures: true,
      scanSnapshots: false,
    });
    expect(app.tourOpen).toBe(false);
  });

  it("holds all zeros, purgeable included, until the disk status is read", async () => {
    const disk = fake.hold("get_disk_status");
    render(<Harness store={store} />);
    await settle();
    expect(app.disk).toEqual({ total: 0, free: 0, used: 0, percentageUsed: 0, purgeable: 0 });
    disk.resolve({ total: 100, free: 40, used: 60, percentageUsed: 60, purgeable: 7 });
    await settle();
    expect(app.disk.purgeable).toBe(7);
  });

  it("logs failed reads, keeps the previous values and shows nothing", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.reject("plugin:app|version", "no binding");
    fake.reject("get_monitor_config", "poisoned lock: another task failed inside");
    fake.reject("plugin:autostart|is_enabled", "nope");
    fake.reject("has_full_disk_access", "boom");
    fake.reject("get_prescan_status", "x");
    fake.reject("get_disk_status", "Failed to parse disk status output");
    render(<Harness store={store} />);
    await settle();
    expect(app.appVersion).toBe("dev");
    expect(app.monitorEnabled).toBe(false);
    expect(app.fullDiskAccess).toBeNull();
    expect(app.notice).toBeNull();
    expect(log.mock.calls.map((c) => c[0])).toEqual(
      expect.arrayContaining([
        "Could not read app version:",
        "Could not read monitor config:",
        "Could not read launch-at-login state:",
        "Could not read Full Disk Access state:",
        "Failed to fetch disk status:",
      ]),
    );
    expect(log.mock.calls.some((c) => String(c[1]) === "x")).toBe(false);
    // A failed monitor read still subscribes to the tray's toggle.
    expect(fake.subscriptions).toContain("monitor-config-changed");
  });

  it("ends every subscription, the poll and the focus listener when the page ends", async () => {
    const view = render(<Harness store={store} />);
    await settle();
    expect(fake.listenerCount("prescan-active")).toBe(1);
    view.unmount();
    for (const e of ["monitor-config-changed", "prescan-active", "prescan-progress"]) expect(fake.listenerCount(e)).toBe(0);
    fake.clearLog();
    window.dispatchEvent(new Event("focus"));
    await settle(180_000);
    expect(fake.commands()).toEqual([]);
  });

  it("ends a subscription that was still being set up when the page ended", async () => {
    const monitor = fake.hold("get_monitor_config");
    const view = render(<Harness store={store} />);
    await settle();
    view.unmount();
    monitor.resolve({ monitorEnabled: true, thresholdBytes: 0, rearmBytes: 0, renotifyHours: 6, lastNotifiedAt: 0 });
    await settle();
    expect(fake.listenerCount("monitor-config-changed")).toBe(0);
  });
});

describe("background state", () => {
  it("polls the index every 60 s from the start", async () => {
    render(<Harness store={store} />);
    await settle();
    const polls = () => fake.commands().filter((c) => c === "get_prescan_status").length;
    expect(polls()).toBe(1);
    await settle(59_999);
    expect(polls()).toBe(1);
    await settle(1);
    expect(polls()).toBe(2);
    await settle(60_000);
    expect(polls()).toBe(3);
  });

  it("shows the index chip while indexing and reads the status again when it ends", async () => {
    render(<Harness store={store} />);
    await settle();
    fake.emit("prescan-progress", { path: "/Users/test/Projects", indexed: 12 });
    await settle();
    const chip = document.querySelector(".prescan-chip")!;
    expect(chip.textContent).toBe("Indexing folders…");
    expect(chip.getAttribute("title")).toBe("Measuring /Users/test/Projects");
    fake.clearLog();
    fake.emit("prescan-active", false);
    await settle();
    expect(document.querySelector(".prescan-chip")).toBeNull();
    expect(fake.commands()).toEqual(["get_prescan_status"]);
    fake.emit("prescan-active", true);
    await settle();
    expect(document.querySelector(".prescan-chip")!.getAttribute("title")).toBe("Measuring folder sizes in the background");
  });

  it("follows the tray's monitor toggle and reads launch at login again", async () => {
    render(<Harness store={store} />);
    await settle();
    fake.answer("plugin:autostart|is_enabled", true);
    fake.clearLog();
    fake.emit("monitor-config-changed", true);
    await settle();
    expect(app.monitorEnabled).toBe(true);
    expect(app.launchAtLogin).toBe(true);
    expect(fake.commands()).toEqual(["plugin:autostart|is_enabled"]);
  });

  it("reads Full Disk Access again on every return to the window", async () => {
    fake.answerOnce("has_full_disk_access", false);
    render(<Harness store={store} />);
    await settle();
    expect(app.fullDiskAccess).toBe(false);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(app.fullDiskAccess).toBe(true);
  });
});

describe("notices", () => {
  it("stay 7 s after the last notify, a new one replacing the old at once", async () => {
    render(<Harness store={store} />);
    await settle();
    act(() => app.notify("info", "First"));
    expect(screen.getByRole("status").textContent).toBe("First");
    await settle(5000);
    act(() => app.notify("error", "Scan failed: boom"));
    const notice = screen.getByRole("status");
    expect(notice.textContent).toBe("Scan failed: boom");
    expect(notice.className).toBe("app-notice error");
    expect(app.lastError).toBe("Scan failed: boom");
    await settle(2000);
    expect(screen.queryByRole("status")).not.toBeNull();
    await settle(4999);
    expect(screen.queryByRole("status")).not.toBeNull();
    await settle(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("restart the timer for the same text and leave the last error to errors", async () => {
    render(<Harness store={store} />);
    await settle();
    act(() => app.notify("error", "Once"));
    await settle(6000);
    act(() => app.notify("info", "Once"));
    await settle(6000);
    expect(screen.getByRole("status").textContent).toBe("Once");
    expect(app.lastError).toBe("Once");
    fireEvent.click(screen.getByRole("status"));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("the frame", () => {
  it("restores the results screen of the stored category's goal", async () => {
    session.setItem("activeTab", "results");
    session.setItem("resultsTab", "leftovers");
    session.setItem("scanResults", JSON.stringify(fullScanResults()));
    const setItem = vi.spyOn(session, "setItem");
    render(<Harness store={store} />);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Clean up after apps");
    const active = document.querySelector(".nav-item.active")!;
    expect(active.getAttribute("data-tour")).toBe("goal-applications");
    expect(JSON.parse(session.getItem("scanResults")!)).toEqual(fullScanResults());
    // The restored text is already stored; a changed result is written again.
    expect(setItem.mock.calls.filter(([k]) => k === "scanResults")).toHaveLength(0);
    const changed = { ...fullScanResults(), trash: { size: 0, items: [] } };
    act(() => app.setScanResults(changed));
    expect(JSON.parse(session.getItem("scanResults")!)).toEqual(changed);
  });

  it("shows goal totals only with results, and a goal entry switches the chips off", async () => {
    render(<Harness store={store} />);
    await settle();
    expect(document.querySelectorAll(".nav-item-size")).toHaveLength(0);
    act(() => app.setScanResults(fullScanResults()));
    act(() => app.open_goal("cleanup", "trash"));
    expect(app.activeFilters).toEqual(new Set(["trash"]));
    expect(session.getItem("resultsTab")).toBe("trash");
    expect(document.querySelectorAll(".nav-item-size").length).toBeGreaterThan(0);
    fireEvent.click(document.querySelector('[data-tour="goal-cleanup"]')!);
    expect(app.activeTab).toBe("results");
    expect(app.activeFilters.size).toBe(0);
    expect(app.resultsTab).toBe("trash");
  });

  it("moves between screens from the sidebar, with the header following", async () => {
    render(<Harness store={store} />);
    await settle();
    const title = () => screen.getByRole("heading", { level: 1 }).textContent;
    expect(title()).toBe("Dashboard");
    fireEvent.click(screen.getByText("Settings"));
    expect(title()).toBe("Settings & Safety");
    expect(session.getItem("activeTab")).toBe("settings");
    fireEvent.click(screen.getByText("Explore Disk"));
    expect(title()).toBe("Explore Disk");
    expect(document.querySelector(".explorer-container")).not.toBeNull();
    fireEvent.click(screen.getByText("Dashboard"));
    expect(document.querySelector(".nav-item.active")!.textContent).toBe("Dashboard");
  });

  it("applies the stored theme after the first drawing and follows set_theme", async () => {
    local.setItem("tolvaTheme", "light");
    render(<Harness store={store} />);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    act(() => app.set_theme("dark"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(local.getItem("tolvaTheme")).toBe("dark");
    await settle();
  });

  it("carries on when the session storage refuses the results", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const setItem = session.setItem.bind(session);
    session.setItem = (k, v) => {
      if (k === "scanResults") throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      setItem(k, v);
    };
    setItem("scanResults", '{"trash":{"size":1,"items":[]}}');
    render(<Harness store={store} />);
    await settle();
    act(() => app.setScanResults(fullScanResults()));
    act(() => app.open_goal("clutter"));
    expect(log).toHaveBeenCalledWith("Could not store scanResults:", expect.any(DOMException));
    expect(session.getItem("scanResults")).toBeNull();
    expect(session.getItem("activeTab")).toBe("results");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Find what is hogging");
  });

  it("stores the first-run flags as exactly 1", async () => {
    render(<Harness store={store} />);
    await settle();
    act(() => {
      app.close_tour();
      app.dismiss_fda_notice();
      app.answer_monitor_intro();
    });
    expect([local.getItem("tolvaTourSeen"), local.getItem("tolvaFdaNoticeDismissed"), local.getItem("tolvaMonitorIntroSeen")]).toEqual([
      "1",
      "1",
      "1",
    ]);
    expect(app.tourOpen).toBe(false);
  });

  it("mounts as the page's root with the window's own storage", async () => {
    render(<AppRoot />);
    await settle();
    expect(document.querySelector(".app-container > .sidebar")).not.toBeNull();
    expect(document.querySelector(".main-panel > .panel-header + .panel-content")).not.toBeNull();
    expect(window.localStorage.getItem("tolvaSettings")).not.toBeNull();
  });
});
