// The user's scan and clean preferences, stored as one JSON object under
// "tolvaSettings". Stored fields override the defaults one by one; a field of
// the wrong type takes its default (a text where the keep list belongs would
// make every scan reject); fields the page does not know stay in the record
// and are written back with it.
//
// Also the slice of the settings screen: its switches, the keep list's
// Remove, the copy of a history entry and the update check. See app.tsx for
// how a slice is built.
import { useCallback, useEffect, useRef } from "preact/hooks";
import * as commands from "../commands";
import { error_text } from "../model/format";
import { history_copy_text, type HistoryEntryView } from "../model/support";
import type { Latest } from "./app";
import type { Base } from "./base";
import { useUpdateCheck, type UpdateCheck } from "./update";

export interface AppSettings {
  skipNodeModules: boolean;
  ignoreSystemWriteFailures: boolean;
  scanSnapshots: boolean;
  keepPaths: string[];
  /** Fields of other versions of the page, kept as they are. */
  [other: string]: unknown;
}

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  skipNodeModules: true,
  ignoreSystemWriteFailures: true,
  scanSnapshots: false,
  keepPaths: [],
});

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The settings record from a stored value (anything JSON.parse may give). */
export function settingsFromStored(stored: unknown): AppSettings {
  const s = isRecord(stored) ? stored : {};
  const flag = (k: "skipNodeModules" | "ignoreSystemWriteFailures" | "scanSnapshots") =>
    typeof s[k] === "boolean" ? (s[k] as boolean) : defaultSettings[k];
  // A keep list protects the user's files: of a list, keep every path it
  // holds and drop only entries that are not texts.
  const keepPaths = Array.isArray(s.keepPaths)
    ? s.keepPaths.filter((p): p is string => typeof p === "string")
    : [];
  return {
    ...s,
    skipNodeModules: flag("skipNodeModules"),
    ignoreSystemWriteFailures: flag("ignoreSystemWriteFailures"),
    scanSnapshots: flag("scanSnapshots"),
    keepPaths,
  };
}

/** The preference switches of the settings screen. */
export type Preference = "skipNodeModules" | "ignoreSystemWriteFailures" | "scanSnapshots";

export interface SettingsSlice extends UpdateCheck {
  set_preference(key: Preference, on: boolean): void;
  unkeep_path(path: string): void;
  /** Switches the low-space monitor (the settings switch and the dashboard's intro); launch at login is read again after switching it on. */
  toggle_monitor(enabled: boolean): Promise<void>;
  toggle_launch_at_login(enabled: boolean): Promise<void>;
  toggle_prescan(enabled: boolean): Promise<void>;
  /** Copy list of a history entry; call it straight from the click (the clipboard wants the user's gesture). */
  copy_history(entry: HistoryEntryView): void;
}

export function useSettingsSlice(app: Base, latest: Latest): SettingsSlice {
  const { notify, setSettings, setMonitorEnabled, setLaunchAtLogin, setPrescanStatus, read_launch_at_login, store } = app;

  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const set_preference = useCallback(
    (key: Preference, on: boolean) => setSettings({ ...latest().settings, [key]: on }),
    [latest, setSettings],
  );

  const unkeep_path = useCallback(
    (path: string) => {
      const settings = latest().settings;
      setSettings({ ...settings, keepPaths: settings.keepPaths.filter((k) => k !== path) });
    },
    [latest, setSettings],
  );

  const toggle_monitor = useCallback(
    async (enabled: boolean) => {
      try {
        const config = await commands.setMonitorConfig(enabled);
        if (!alive.current) return;
        setMonitorEnabled(config?.monitorEnabled === true);
        if (enabled) await read_launch_at_login();
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change disk monitoring: ${error_text(e)}. Try again, or restart Tolva if it keeps failing.`);
      }
    },
    [notify, setMonitorEnabled, read_launch_at_login],
  );

  const toggle_launch_at_login = useCallback(
    async (enabled: boolean) => {
      try {
        await commands.setLaunchAtLogin(enabled);
        if (alive.current) setLaunchAtLogin(enabled);
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change launch at login: ${error_text(e)}. ${commands.getPlatform().texts.launchAtLoginFailedHint}`);
      }
    },
    [notify, setLaunchAtLogin],
  );

  const toggle_prescan = useCallback(
    async (enabled: boolean) => {
      try {
        const status = await commands.setPrescanEnabled(enabled);
        if (alive.current) setPrescanStatus(status);
      } catch (e) {
        if (alive.current)
          notify("error", `Couldn't change background indexing: ${error_text(e)}. Try again, or restart Tolva if it keeps failing.`);
      }
    },
    [notify, setPrescanStatus],
  );

  const copy_history = useCallback(
    (entry: HistoryEntryView) => {
      const failed = () => notify("error", "Could not copy to the clipboard. Select the list above and copy it by hand.");
      let writing: Promise<void>;
      try {
        writing = navigator.clipboard.writeText(history_copy_text(entry));
      } catch {
        failed();
        return;
      }
      writing.then(
        () => alive.current && notify("info", "Copied the list of removed files."),
        () => alive.current && failed(),
      );
    },
    [notify],
  );

  const update = useUpdateCheck(store, app.appVersion);

  return {
    set_preference,
    unkeep_path,
    toggle_monitor,
    toggle_launch_at_login,
    toggle_prescan,
    copy_history,
    ...update,
  };
}
