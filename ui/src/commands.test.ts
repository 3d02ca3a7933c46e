import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as commands from "./commands";
import { FakeCommands, installFakeCommands } from "./test/fakeCommands";
import { fullScanResults } from "./test/fixtures";

let fake: FakeCommands;
beforeEach(() => {
  fake = installFakeCommands();
});
afterEach(() => fake.uninstall());

describe("command wrappers", () => {
  it("send each command under its wire key with camelCase arguments", async () => {
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => commands.startScan({ skipNodeModules: true, scanSnapshots: false, keepPaths: ["/k"] }), "start_scan",
        { skipNodeModules: true, scanSnapshots: false, keepPaths: ["/k"] }],
      [() => commands.cancelScan(), "cancel_scan", {}],
      [() => commands.cleanFiles({ paths: ["/a", "/b"], trashPaths: ["/b"], ignoreSystemWriteFailures: true, keepPaths: [] }),
        "clean_files", { paths: ["/a", "/b"], trashPaths: ["/b"], ignoreSystemWriteFailures: true, keepPaths: [] }],
      [() => commands.emptyTrash(["/k"]), "empty_trash", { keepPaths: ["/k"] }],
      [() => commands.explorePath(""), "explore_path", { path: "" }],
      [() => commands.explorerRoots(), "explorer_roots", {}],
      [() => commands.listVolumes(), "list_volumes", {}],
      [() => commands.setSelectedVolumes(["/Volumes/Data"]), "set_selected_volumes", { paths: ["/Volumes/Data"] }],
      [() => commands.getDiskStatus(), "get_disk_status", {}],
      [() => commands.deleteSnapshots(["2026-11-30-101500"]), "delete_snapshots", { ids: ["2026-11-30-101500"] }],
      [() => commands.getMonitorConfig(), "get_monitor_config", {}],
      [() => commands.setMonitorConfig(true), "set_monitor_config", { enabled: true }],
      [() => commands.getPrescanStatus(), "get_prescan_status", {}],
      [() => commands.setPrescanEnabled(false), "set_prescan_enabled", { enabled: false }],
      [() => commands.checkRunningApps(["Google Chrome"]), "check_running_apps", { names: ["Google Chrome"] }],
      [() => commands.hasFullDiskAccess(), "has_full_disk_access", {}],
      [() => commands.openFullDiskAccessSettings(), "open_full_disk_access_settings", {}],
    ];
    for (const [call] of cases) await call();
    expect(fake.calls).toEqual(cases.map(([, cmd, args]) => ({ cmd, args })));
  });

  it("reach the shell operations through their bindings", async () => {
    await expect(commands.getAppVersion()).resolves.toBe("0.9.14");
    await expect(commands.isLaunchAtLoginEnabled()).resolves.toBe(false);
    await commands.setLaunchAtLogin(true);
    await commands.setLaunchAtLogin(false);
    await commands.openUrl("mailto:support@tolva.example");
    expect(fake.commands()).toEqual([
      "plugin:app|version",
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|disable",
      "plugin:opener|open_url",
    ]);
    expect(fake.argsOf("plugin:opener|open_url")).toEqual([{ url: "mailto:support@tolva.example" }]);
  });

  it("pass on answers and bare error texts", async () => {
    fake.answer("start_scan", fullScanResults());
    fake.rejectOnce("get_disk_status", "Failed to parse disk status output");
    await expect(commands.startScan({ skipNodeModules: true, scanSnapshots: false, keepPaths: [] })).resolves.toEqual(
      fullScanResults(),
    );
    await expect(commands.getDiskStatus()).rejects.toBe("Failed to parse disk status output");
    await expect(commands.getDiskStatus()).resolves.toMatchObject({ total: 500_000_000_000 });
    fake.reject("plugin:opener|open_url", "Command plugin:opener|open_url not allowed by ACL");
    await expect(commands.openUrl("file:///etc/passwd")).rejects.toBe("Command plugin:opener|open_url not allowed by ACL");
  });
});

describe("events", () => {
  it("hand the payload to the handler until unsubscribed", async () => {
    const got: string[] = [];
    const stop = await commands.onEvent("scan-status", (text) => got.push(text));
    fake.emit("scan-status", "Scanning System Junk...");
    fake.emit("scan-progress", { path: "/x", bytesScanned: 1 });
    stop();
    fake.emit("scan-status", "Scanning Trash Bins...");
    expect(got).toEqual(["Scanning System Junk..."]);
    expect(fake.subscriptions).toEqual(["scan-status"]);
    expect(fake.listenerCount("scan-status")).toBe(0);
  });
});

describe("the fake", () => {
  it("holds a call until the test settles it, then falls back to the standing answer", async () => {
    const held = fake.hold("has_full_disk_access");
    const first = commands.hasFullDiskAccess();
    expect(held.called).toBe(true);
    held.resolve(false);
    await expect(first).resolves.toBe(false);
    await expect(commands.hasFullDiskAccess()).resolves.toBe(true);
  });

  it("answers from a function of the call's arguments and rejects unknown keys as the shell does", async () => {
    fake.answer("check_running_apps", (a: Record<string, unknown>) => (a.names as string[]).slice(0, 1));
    await expect(commands.checkRunningApps(["Slack", "Zoom"])).resolves.toEqual(["Slack"]);
    await expect(fake.bridge.invoke("no_such", {})).rejects.toBe("Command no_such not found");
  });

  it("leaves the page without a bridge once uninstalled", async () => {
    fake.uninstall();
    await expect(commands.getDiskStatus()).rejects.toMatch(/not available/);
  });
});
