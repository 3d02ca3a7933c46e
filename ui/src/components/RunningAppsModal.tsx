// The running-apps dialog before a clean: quit these apps, then check again.
import { useApp } from "../state/app";
import { Dialog } from "./Dialog";
import { DiskText } from "./DiskText";

// The note names where an app may linger, which differs by system: it is
// one of the platform's texts.
export const RunningAppsTexts = {
  title: "Close these apps first",
} as const;

export function RunningAppsModal() {
  const { runningApps, close_running_apps, recheck_running_apps, platform } = useApp();
  if (!runningApps) return null;
  return (
    <Dialog title={RunningAppsTexts.title} onClose={close_running_apps} class="running-warning" closeOnEscape>
      <p class="clean-confirm-note">{platform.texts.runningAppsNote}</p>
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
