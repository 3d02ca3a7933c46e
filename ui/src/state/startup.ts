// The start-up sequence, run once right after the first drawing. Each step
// issues its first call at once without waiting for the steps before it, so
// the core receives get_monitor_config, get_prescan_status,
// has_full_disk_access and get_disk_status in this order; the waits are
// within a step. Returns the function that ends everything it started:
// the event subscriptions (also those still being set up), the 60 s index
// poll and the focus listener.
import * as commands from "../commands";
import type { PrescanProgress } from "../model/types";
import type { Base } from "./base";

export const PRESCAN_POLL_MS = 60_000;

export interface StartupHooks
  extends Pick<Base, "read_launch_at_login" | "refresh_prescan_status" | "check_full_disk_access" | "refresh_disk_status"> {
  setAppVersion(version: string): void;
  setMonitorEnabled(on: boolean): void;
  setPrescanActive(active: boolean): void;
  setPrescanProgress(progress: PrescanProgress): void;
}

export function runStartup(h: StartupHooks, win: Window = window): () => void {
  let ended = false;
  const endings: (() => void)[] = [];

  const subscribe = async <E extends Parameters<typeof commands.onEvent>[0]>(
    event: E,
    handler: Parameters<typeof commands.onEvent<E>>[1],
  ): Promise<void> => {
    if (ended) return;
    try {
      const stop = await commands.onEvent(event, (payload) => {
        if (!ended) handler(payload);
      });
      if (ended) stop();
      else endings.push(stop);
    } catch (e) {
      console.error(`Could not listen to ${event}:`, e);
    }
  };

  // 1. Application version (the update check arms itself once it is known).
  commands.getAppVersion().then(
    (v) => !ended && h.setAppVersion(v),
    (e) => {
      console.error("Could not read app version:", e);
      if (!ended) h.setAppVersion("dev");
    },
  );

  // 2 and 3 (theme, settings) are effects of the page state.

  // 5. Monitor, then launch at login, then the tray's toggle event.
  void (async () => {
    try {
      const config = await commands.getMonitorConfig();
      if (!ended) h.setMonitorEnabled(config?.monitorEnabled === true);
    } catch (e) {
      console.error("Could not read monitor config:", e);
    }
    if (ended) return;
    await h.read_launch_at_login();
    await subscribe("monitor-config-changed", (on) => {
      h.setMonitorEnabled(on === true);
      void h.read_launch_at_login();
    });
  })();

  // 6. Index status, then its two events; and the poll from the start.
  void (async () => {
    await h.refresh_prescan_status();
    await subscribe("prescan-active", (active) => {
      h.setPrescanActive(active === true);
      if (active !== true) void h.refresh_prescan_status();
    });
    await subscribe("prescan-progress", (p) => h.setPrescanProgress(p));
  })();
  const poll = win.setInterval(() => void h.refresh_prescan_status(), PRESCAN_POLL_MS);

  // 7. Full Disk Access, now and on every return to the window.
  void h.check_full_disk_access();
  const onFocus = () => void h.check_full_disk_access();
  win.addEventListener("focus", onFocus);

  // 8. Disk status.
  void h.refresh_disk_status();

  return () => {
    ended = true;
    win.clearInterval(poll);
    win.removeEventListener("focus", onFocus);
    for (const stop of endings.splice(0)) stop();
  };
}
