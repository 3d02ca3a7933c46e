// The running-apps dialog before a clean: quit these apps, then check again.
import { useApp } from "../state/app";
import { Dialog } from "./Dialog";
import { DiskText } from "./DiskText";

export const RunningAppsTexts = {
  title: "Close these apps first",
  note: "Cleaning cache files while an app is running can cause errors, or the app may immediately recreate them. Quit the apps below fully (check the menu bar for a lingering icon), then check again.",
} as const;

export function RunningAppsModal() {
  const { runningApps, close_running_apps, recheck_running_apps } = useApp();
  if (!runningApps) return null;
  return (
    <Dialog title={RunningAppsTexts.title} onClose={close_running_apps} class="running-warning" closeOnEscape>
      <p class="clean-confirm-note">{RunningAppsTexts.note}</p>
      <div class="clean-confirm-list">
        {runningApps.apps.map((name) => (
          <div class="clean-confirm-row" key={name}>
            <span class="clean-confirm-row-label">
              <span class="running-app-dot" aria-hidden="true" />
              <DiskText text={name} />
            </span>
          </div>
        ))}
      </div>
      <div class="clean-confirm-actions">
        <button type="button" class="btn-done" onClick={close_running_apps}>
          Cancel
        </button>
        <button type="button" class="btn-clean" disabled={runningApps.checking} onClick={() => void recheck_running_apps()}>
          {runningApps.checking ? "Checking…" : "Check again"}
        </button>
      </div>
    </Dialog>
  );
}
