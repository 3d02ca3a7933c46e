// @vitest-environment happy-dom
import { fireEvent, screen } from "@testing-library/preact";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { supportEmail, versionFeedUrl, webHost } from "../../config";
import { defaultMonitorConfig } from "../../test/fakeCommands";
import { pageTests, QUIET_LOCAL, renderPage, settle } from "../../test/page";
import linuxPlatform from "../../test/platform-linux.json";
import macosPlatform from "../../test/platform-macos.json";

const t = pageTests();
// Loaded up front so that an opener call lands in the test that made it.
beforeAll(async () => {
  await import("../../bindings/opener");
});
afterEach(() => vi.unstubAllGlobals());

const q = (sel: string) => document.querySelector(sel);
const text = (sel: string) => q(sel)?.textContent ?? null;
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const sw = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

async function openSettings(local: Record<string, unknown> = QUIET_LOCAL) {
  const page = renderPage({ local });
  await settle();
  fireEvent.click(screen.getByText("Settings"));
  await settle();
  return page;
}

/** A fake fetch of the feed: each call takes the next answer (a record, a status, or a throw). */
function serveFeed(...answers: (object | number | Error)[]) {
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    expect(url).toBe(versionFeedUrl);
    expect(init?.cache).toBe("no-store");
    const a = answers.length > 1 ? answers.shift()! : answers[0];
    if (a instanceof Error) throw a;
    if (typeof a === "number") return new Response("not found", { status: a });
    return new Response(JSON.stringify(a), { status: 200 });
  });
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

describe("preferences and the keep list", () => {
  it("a first start shows on, on, off and the empty keep line; switches are written and sent with the next scan", async () => {
    const page = await openSettings({ ...QUIET_LOCAL, tolvaSettings: undefined });
    expect([sw("Skip Node Modules & Git Repositories"), sw("Ignore System Write Failures"), sw("Scan Local Snapshots")].map((s) => s.checked)).toEqual([
      true,
      true,
      false,
    ]);
    expect(text(".keep-list-empty")).toBe(
      "Nothing kept yet. Press Keep on any result, or on a folder in Explore Disk, and Tolva will leave it alone in every future scan.",
    );
    fireEvent.click(sw("Skip Node Modules & Git Repositories"));
    fireEvent.click(sw("Scan Local Snapshots"));
    await settle();
    expect(JSON.parse(page.local.getItem("tolvaSettings")!)).toMatchObject({ skipNodeModules: false, scanSnapshots: true });
    await page.app().begin_scan();
    await settle();
    expect(t.fake.argsOf("start_scan")[0]).toEqual({ skipNodeModules: false, scanSnapshots: true, keepPaths: [] });
  });

  it("Remove takes a keep-list entry off; the last one brings back the empty line", async () => {
    const page = await openSettings({ ...QUIET_LOCAL, tolvaSettings: { keepPaths: ["/Users/test/a", "/Users/test/b"] } });
    expect(texts(".keep-list-path")).toEqual(["/Users/test/a", "/Users/test/b"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove /Users/test/a" }));
    await settle();
    expect(texts(".keep-list-path")).toEqual(["/Users/test/b"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove /Users/test/b" }));
    await settle();
    expect(q(".keep-list-empty")).not.toBeNull();
    expect(JSON.parse(page.local.getItem("tolvaSettings")!).keepPaths).toEqual([]);
  });

  it("the theme buttons mark the current theme and set it", async () => {
    await openSettings();
    expect(text(".theme-btn.active")).toBe("System");
    fireEvent.click(screen.getByText("Dark"));
    await settle();
    expect(text(".theme-btn.active")).toBe("Dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});

describe("the background switches flip only on the core's answer", () => {
  it("monitor on: flips on the answer, then launch at login is read again", async () => {
    await openSettings();
    const set = t.fake.hold("set_monitor_config");
    t.fake.answer("plugin:autostart|is_enabled", true);
    fireEvent.click(sw("Monitor Disk Space in Background"));
    await settle();
    expect(sw("Monitor Disk Space in Background").checked).toBe(false);
    set.resolve({ ...defaultMonitorConfig, monitorEnabled: true });
    await settle();
    expect(sw("Monitor Disk Space in Background").checked).toBe(true);
    expect(sw("Launch Tolva at Login").checked).toBe(true);
  });

  it.each([
    [
      "monitor",
      "Monitor Disk Space in Background",
      "set_monitor_config" as const,
      "Couldn't change disk monitoring: poisoned lock: another task failed inside. Try again, or restart Tolva if it keeps failing.",
    ],
    [
      "launch at login",
      "Launch Tolva at Login",
      "plugin:autostart|enable" as const,
      "Couldn't change launch at login: poisoned lock: another task failed inside. Check Login Items in System Settings → General.",
    ],
    [
      "index",
      "Measure Folders Ahead of Time",
      "set_prescan_enabled" as const,
      "Couldn't change background indexing: poisoned lock: another task failed inside. Try again, or restart Tolva if it keeps failing.",
    ],
  ])("a rejected %s change keeps the switch and shows the notice", async (_name, label, key, notice) => {
    t.fake.answer("get_prescan_status", { enabled: false, active: false, indexedDirs: 0, lastRunAt: 0, currentPath: "" });
    await openSettings();
    const before = sw(label).checked;
    t.fake.reject(key, "poisoned lock: another task failed inside");
    fireEvent.click(sw(label));
    await settle();
    expect(sw(label).checked).toBe(before);
    expect(text(".app-notice.error")).toBe(notice);
  });

  it("launch at login off while the monitor is on leaves the monitor on", async () => {
    t.fake.answer("get_monitor_config", { ...defaultMonitorConfig, monitorEnabled: true });
    t.fake.answer("plugin:autostart|is_enabled", true);
    await openSettings();
    fireEvent.click(sw("Launch Tolva at Login"));
    await settle();
    expect(t.fake.commands()).toContain("plugin:autostart|disable");
    expect(sw("Launch Tolva at Login").checked).toBe(false);
    expect(sw("Monitor Disk Space in Background").checked).toBe(true);
  });

  it("the index switch takes the whole answer; the count line shows only above 0", async () => {
    t.fake.answer("get_prescan_status", { enabled: true, active: false, indexedDirs: 0, lastRunAt: 0, currentPath: "" });
    await openSettings();
    const desc = () => sw("Measure Folders Ahead of Time").closest(".settings-row")!.querySelector(".settings-row-desc")!.textContent!;
    expect(desc()).toMatch(/eases off on battery\.$/);
    t.fake.answer("set_prescan_enabled", { enabled: false, active: false, indexedDirs: 12345, lastRunAt: 1, currentPath: "" });
    fireEvent.click(sw("Measure Folders Ahead of Time"));
    await settle();
    expect(sw("Measure Folders Ahead of Time").checked).toBe(false);
    expect(desc()).toMatch(/eases off on battery\. 12,345 folders measured so far\.$/);
  });
});

describe("the cleaning history", () => {
  const history = [
    { at: "2026-12-02T10:00:00.000Z", freedBytes: 2_000_000, trashedBytes: 0, items: [{ path: "/Users/test/new", mode: "deleted" }], failed: 0 },
    {
      at: "2026-12-01T10:00:00.000Z",
      freedBytes: 0,
      trashedBytes: 1_000_000,
      items: [
        { path: "/Users/test/a", mode: "deleted" },
        { path: "/Users/test/b", mode: "trash" },
      ],
      failed: 1,
    },
  ];

  it("is listed in stored order, newest first, with the size lines and mode tags", async () => {
    await openSettings({ ...QUIET_LOCAL, tolvaCleanHistory: history });
    expect(texts(".history-size")).toEqual(["2 MB freed", "0 B freed · 1 MB to Trash"]);
    expect(texts(".history-item:nth-child(2) .history-mode")).toEqual(["Deleted", "Trash"]);
    expect([...document.querySelectorAll("details.history-item")].every((d) => !(d as HTMLDetailsElement).open)).toBe(true);
  });

  it("Copy list writes the exact text at once from the click and says so", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    await openSettings({ ...QUIET_LOCAL, tolvaCleanHistory: history });
    fireEvent.click(document.querySelectorAll(".history-copy")[1]);
    // Written within the click itself, before anything is awaited.
    expect(writeText).toHaveBeenCalledWith("Deleted\t/Users/test/a\nTrash\t/Users/test/b");
    await settle();
    expect(text(".app-notice.info")).toBe("Copied the list of removed files.");
  });

  it("a refused clipboard shows the error notice", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: () => Promise.reject(new Error("denied")) } });
    await openSettings({ ...QUIET_LOCAL, tolvaCleanHistory: history });
    fireEvent.click(document.querySelectorAll(".history-copy")[0]);
    await settle();
    expect(text(".app-notice.error")).toBe("Could not copy to the clipboard. Select the list above and copy it by hand.");
  });

  it("an empty history shows its line", async () => {
    await openSettings();
    expect(text(".history-empty")).toBe(
      "Every clean is listed here with the exact files it removed, so you can always check what Tolva did. Nothing has been cleaned yet.",
    );
  });
});

describe("tour, version and support", () => {
  it("Start Tour shows the dashboard with the tour", async () => {
    const page = await openSettings();
    fireEvent.click(screen.getByText("Start Tour"));
    await settle();
    expect(page.app().activeTab).toBe("dashboard");
    expect(page.app().tourOpen).toBe(true);
  });

  it("the mails go through the opener with the version and the last error", async () => {
    t.fake.answer("plugin:app|version", "0.9.14");
    const page = await openSettings({ ...QUIET_LOCAL, tolvaCleanHistory: [{ at: "", freedBytes: 0, trashedBytes: 0, items: [] }] });
    expect(text(".settings-card:nth-child(6) .settings-row-desc")).toBe("You are currently running version v0.9.14.");
    fireEvent.click(screen.getByText("Email Support"));
    page.app().notify("error", "Scan failed: x");
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Report a problem" }));
    await settle();
    expect(t.fake.argsOf("plugin:opener|open_url")).toEqual([
      { url: `mailto:${supportEmail}?subject=Tolva%20support%20(v0.9.14)` },
      {
        url:
          `mailto:${supportEmail}?subject=Tolva%20problem%20(v0.9.14)&body=` +
          "Version%3A%200.9.14%0ASystem%3A%20macOS%0ALast%20error%3A%20Scan%20failed%3A%20x%0ACleans%20so%20far%3A%201%0A%0AWhat%20happened%3A%0A",
      },
    ]);
  });

  it("before the version is read, the card says so and the mails name it unknown", async () => {
    t.fake.hold("plugin:app|version");
    await openSettings();
    expect(text(".settings-card:nth-child(6) .settings-row-desc")).toBe("Reading app version...");
    fireEvent.click(screen.getByText("Email Support"));
    await settle();
    expect(t.fake.argsOf("plugin:opener|open_url")).toEqual([{ url: `mailto:${supportEmail}?subject=Tolva%20support%20(vunknown)` }]);
  });
});

describe("the manual update check", () => {
  const button = () => q(".settings-card:nth-child(6) button") as HTMLButtonElement;

  it.each([
    ["an older feed", { version: "0.9.13", url: `${webHost}/d` }, "You are running the latest version (v0.9.14).", []],
    [
      "a newer feed opens its download page",
      { version: "0.10.0", url: `${webHost}/d`, platforms: { macos: { url: `${webHost}/mac` } } },
      "Version 0.10.0 is available.",
      [{ url: `${webHost}/mac` }],
    ],
    ["a newer feed pointing elsewhere opens nothing", { version: "0.10.0", url: "https://elsewhere.example/x" }, "Version 0.10.0 is available.", []],
    ["a 404", 404, "Could not check for updates: Update server returned 404", []],
    ["a feed without a version", { url: `${webHost}/d` }, "Could not check for updates: the update server did not name a valid version.", []],
    ["a network failure", new TypeError("Load failed"), "Could not check for updates: Load failed", []],
  ])("%s", async (_name, feed, status, opened) => {
    serveFeed(feed);
    t.fake.answer("plugin:app|version", "0.9.14");
    const page = await openSettings();
    fireEvent.click(button());
    await settle();
    expect(text(".update-status-message")).toBe(status);
    expect(t.fake.argsOf("plugin:opener|open_url")).toEqual(opened);
    expect(page.local.getItem("tolvaUpdateCheck")).toBeNull();
    expect(q(".update-pill")).toBeNull();
  });

  it("reads Checking... while it runs; before the version is known it fails with the reason", async () => {
    let answer!: (r: Response) => void;
    vi.stubGlobal("fetch", () => new Promise<Response>((r) => (answer = r)));
    t.fake.hold("plugin:app|version");
    await openSettings();
    fireEvent.click(button());
    await settle();
    expect([button().textContent, button().disabled]).toEqual(["Checking...", true]);
    answer(new Response(JSON.stringify({ version: "0.9.13", url: "" })));
    await settle();
    expect([button().textContent, button().disabled]).toEqual(["Check for Updates", false]);
    expect(text(".update-status-message")).toBe("Could not check for updates: this app's version is not known yet. Try again in a moment.");
  });

  it("a failing opener replaces the line with the failure", async () => {
    serveFeed({ version: "0.10.0", url: `${webHost}/d` });
    t.fake.reject("plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL");
    await openSettings();
    fireEvent.click(button());
    await settle();
    expect(text(".update-status-message")).toBe("Could not check for updates: Command plugin:opener|open_url not allowed by ACL");
  });
});

describe("the automatic update check and its pill", () => {
  const DAY = 24 * 60 * 60 * 1000;

  it("runs 10 s after the version is known, shows the pill, and × dismisses that version for good", async () => {
    const fetch = serveFeed({ version: "0.10.0", url: `${webHost}/d` }, { version: "0.10.0", url: `${webHost}/d` }, { version: "0.10.1", url: `${webHost}/e` });
    const page = renderPage();
    await settle();
    expect(page.app().appVersion).toBe("0.9.14");
    await settle(9_800);
    expect(fetch).not.toHaveBeenCalled();
    // (The page's effects run a frame after drawing.)
    await settle(200);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(text(".update-pill span")).toBe("Tolva v0.10.0 is available");
    const stamp = JSON.parse(page.local.getItem("tolvaUpdateCheck")!).lastCheckedAt;
    expect(Date.now() - stamp).toBeLessThan(200);
    fireEvent.click(screen.getByLabelText("Dismiss"));
    await settle();
    expect(q(".update-pill")).toBeNull();
    expect(JSON.parse(page.local.getItem("tolvaUpdateCheck")!)).toEqual({ lastCheckedAt: stamp, dismissedVersion: "0.10.0" });

    // The 6 h runs ask again only once 24 h have passed (the run at 30 h);
    // the dismissed version stays hidden, a newer one shows.
    const H6 = 6 * 60 * 60 * 1000;
    await settle(3 * H6);
    expect(fetch).toHaveBeenCalledTimes(1);
    await settle(2 * H6);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(q(".update-pill")).toBeNull();
    await settle(DAY + H6);
    expect(fetch).toHaveBeenCalledTimes(3);
    expect(text(".update-pill span")).toBe("Tolva v0.10.1 is available");
  });

  it("none runs while the version is unknown", async () => {
    const fetch = serveFeed({ version: "0.10.0", url: "" });
    t.fake.hold("plugin:app|version");
    renderPage();
    await settle(60_000);
    expect(fetch).not.toHaveBeenCalled();
  });

  it("a start within 24 h of the last check asks nothing, a failed check counting too", async () => {
    const fetch = serveFeed(500);
    renderPage({ local: { ...QUIET_LOCAL, tolvaUpdateCheck: { lastCheckedAt: Date.now() - DAY + 60_000, other: 1 } } });
    await settle();
    await settle(10_200);
    expect(fetch).not.toHaveBeenCalled();
    await settle(60_000);
    // Not before the next 6 h run.
    expect(fetch).not.toHaveBeenCalled();
  });

  it("Get update opens the maker's download page, or nothing for another host, and dismisses either way", async () => {
    serveFeed({ version: "0.10.0", url: "http://tolva.example/insecure" });
    const page = renderPage({ local: { ...QUIET_LOCAL, tolvaUpdateCheck: "not json" } });
    await settle();
    await settle(10_200);
    fireEvent.click(screen.getByText("Get update"));
    await settle();
    expect(t.fake.argsOf("plugin:opener|open_url")).toEqual([]);
    expect(q(".update-pill")).toBeNull();
    expect(JSON.parse(page.local.getItem("tolvaUpdateCheck")!).dismissedVersion).toBe("0.10.0");
  });

  it("Get update with a download page on the maker's host opens it", async () => {
    serveFeed({ version: "0.10.0", url: `${webHost}/download` });
    renderPage();
    await settle();
    await settle(10_200);
    fireEvent.click(screen.getByText("Get update"));
    await settle();
    expect(t.fake.argsOf("plugin:opener|open_url")).toEqual([{ url: `${webHost}/download` }]);
  });
});

describe("the platform's own texts", () => {
  const rowDesc = (title: string) =>
    [...document.querySelectorAll(".settings-row")].find((r) => r.querySelector(".settings-row-title")?.textContent?.startsWith(title))
      ?.querySelector(".settings-row-desc");

  it.each([
    [
      "macOS",
      macosPlatform,
      {
        fda: "Full Disk Access",
        fdaWord: "Granted",
        userLine: "Tolva only removes files inside your user folder (e.g. /Users/username), /Library/Logs, and drives you chose to scan. macOS system files are never touched.",
        code: ["/Users/username", "/Library/Logs"],
        snapshotsSwitch: true,
        monitor: "Closing the window keeps Tolva running in the menu bar and alerts you when free space drops below 1 GB. Enabling this also turns on launch at login.",
      },
    ],
    [
      "Linux",
      linuxPlatform,
      {
        fda: "Folder Access",
        fdaWord: "Not needed",
        userLine: "Tolva only removes files inside your user folder (/home/ann) and drives you chose to scan. System files are never touched.",
        code: ["/home/ann"],
        snapshotsSwitch: false,
        monitor:
          "Closing the window keeps Tolva running in the system tray and alerts you when free space drops below 1 GB. Enabling this also turns on launch at login. On a desktop that shows no system tray, start Tolva again from your applications to open its window.",
      },
    ],
  ])("%s: the rows say what is true there", async (_name, platform, want) => {
    t.fake.setPlatform(platform);
    t.fake.answer("has_full_disk_access", true);
    await openSettings();
    const fdaRow = [...document.querySelectorAll(".settings-row")].find((r) => r.textContent?.includes(want.fdaWord))!;
    expect(fdaRow.querySelector(".settings-row-title")?.textContent).toBe(want.fda);
    expect(fdaRow.textContent).toContain(want.fdaWord);
    expect(rowDesc("Stays inside your user folder")?.textContent).toBe(want.userLine);
    expect(texts(".settings-row-desc code").slice(0, want.code.length)).toEqual(want.code);
    expect(screen.queryByLabelText("Scan Local Snapshots") !== null).toBe(want.snapshotsSwitch);
    expect(rowDesc("Monitor Disk Space in Background")?.textContent).toBe(want.monitor);
  });

  it("Linux: no Open Settings button even when the access reads as not granted", async () => {
    t.fake.setPlatform(linuxPlatform);
    t.fake.answer("has_full_disk_access", false);
    await openSettings();
    expect(screen.queryByText("Open Settings")).toBeNull();
    expect(document.body.textContent).not.toMatch(/Full Disk Access|System Settings|macOS|menu bar|\/Users\//);
  });

  it("a home folder holding a backquote stays one code part", async () => {
    t.fake.setPlatform({ ...linuxPlatform, home: "/home/a`b" });
    await openSettings();
    expect(rowDesc("Stays inside your user folder")?.querySelector("code")?.textContent).toBe("/home/a`b");
  });

  it("Linux: the problem report names the system the core reported; the update check opens the Linux download", async () => {
    t.fake.setPlatform(linuxPlatform);
    serveFeed({ version: "9.0.0", url: `${webHost}/mac.dmg`, platforms: { macos: { url: `${webHost}/mac` } } });
    await openSettings();
    fireEvent.click(screen.getByRole("button", { name: "Report a problem" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await settle();
    const urls = t.fake.argsOf("plugin:opener|open_url").map((a) => String(a.url));
    expect(decodeURIComponent(urls[0])).toContain("System: Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64\n");
    expect(urls[1]).toBe(`${webHost}/download`);
  });
});
