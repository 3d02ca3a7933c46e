// The "settings" screen: seven cards over state the page root owns; every
// change goes through the root's operations.
import type { ComponentChildren } from "preact";
import {
  history_date_text,
  history_entries,
  history_mode_word,
  history_size_text,
  indexed_count_text,
  type HistoryEntryView,
} from "../../model/support";
import { useApp } from "../../state/app";
import type { Preference } from "../../state/explore";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

// The screen's smaller buttons (a touch the stylesheet leaves to the page).
const small = { padding: "6px 14px", fontSize: "12px", whiteSpace: "nowrap", flexShrink: 0 };

function Card({ title, text, children }: { title: string; text?: string; children: ComponentChildren }) {
  return (
    <section class="settings-card">
      <h3 class="settings-card-title">{title}</h3>
      {text && <p class="settings-card-text">{text}</p>}
      {children}
    </section>
  );
}

function Row({ title, desc, children }: { title: ComponentChildren; desc: ComponentChildren; children?: ComponentChildren }) {
  return (
    <div class="settings-row">
      <div class="settings-row-label">
        <span class="settings-row-title">{title}</span>
        <span class="settings-row-desc">{desc}</span>
      </div>
      {children}
    </div>
  );
}

function Switch({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <label class="switch">
      <input
        type="checkbox"
        aria-label={label}
        checked={on}
        onChange={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          const wanted = input.checked;
          // The switch shows the state it is bound to, not the click.
          input.checked = on;
          onChange(wanted);
        }}
      />
      <span class="slider" />
    </label>
  );
}

function Preferences() {
  const app = useApp();
  const pref = (key: Preference, label: string) => (
    <Switch label={label} on={app.settings[key] === true} onChange={(on) => app.set_preference(key, on)} />
  );
  const keep = app.settings.keepPaths;
  return (
    <Card
      title="Tolva Safety Guidelines"
      text="Configure safety limits for scanning and deletion. These settings apply to both local and mock scans."
    >
      <Row
        title="Full Disk Access"
        desc={
          app.fullDiskAccess === true
            ? "Granted. Tolva can read Desktop, Documents, and Downloads without macOS interrupting each scan."
            : "Not granted. macOS asks for Desktop, Documents, and Downloads separately on every scan. Granting it once stops those prompts — it does not let Tolva delete anything you have not chosen."
        }
      >
        {app.fullDiskAccess === true ? (
          <span style={{ color: "var(--color-emerald)", fontWeight: 600, fontSize: "13px" }}>Granted</span>
        ) : (
          <button type="button" class="btn-clean" style={small} onClick={() => void app.open_fda_settings()}>
            Open Settings
          </button>
        )}
      </Row>
      <Row
        title="Stays inside your user folder"
        desc={
          <>
            Tolva only removes files inside your user folder (e.g. <code>/Users/username</code>), <code>/Library/Logs</code>, and
            drives you chose to scan. macOS system files are never touched.
          </>
        }
      >
        <span class="settings-badge-always">Always on</span>
      </Row>
      <Row
        title="Skip Node Modules & Git Repositories"
        desc={
          <>
            Skips scanning inside active developer workspaces containing version control (<code>.git</code>) or dependency (
            <code>node_modules</code>) states to prevent workspace build loss.
          </>
        }
      >
        {pref("skipNodeModules", "Skip Node Modules & Git Repositories")}
      </Row>
      <Row
        title="Ignore System Write Failures"
        desc="If folders are locked or actively used by macOS processes, the scan and cleanup will skip them and continue rather than crashing or throwing an error."
      >
        {pref("ignoreSystemWriteFailures", "Ignore System Write Failures")}
      </Row>
      <div class="settings-row settings-row-stacked">
        <div class="settings-row-label">
          <span class="settings-row-title">Keep List</span>
          <span class="settings-row-desc">
            Paths Tolva will never scan or remove, whatever any detector concludes. Add entries with the <b>Keep</b> button on any
            scan result.
          </span>
        </div>
        {keep.length === 0 ? (
          <p class="keep-list-empty">
            Nothing kept yet. Press <b>Keep</b> on any result, or on a folder in Explore Disk, and Tolva will leave it alone in
            every future scan.
          </p>
        ) : (
          <ul class="keep-list">
            {keep.map((path, i) => (
              <li class="keep-list-item" key={`${i}:${path}`}>
                <DiskText class="keep-list-path" title={disk_text_plain(path)} text={path} />
                <button type="button" class="keep-list-remove" aria-label={`Stop keeping ${path}`} onClick={() => app.unkeep_path(path)}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <Row
        title={
          <>
            Scan Local Snapshots <span class="settings-badge-admin">Admin required</span>
          </>
        }
        desc="Off by default. When enabled, scans reveal Time Machine local snapshots you can reclaim. Removing them needs administrator access: macOS will prompt for your password when you clean selected snapshots."
      >
        {pref("scanSnapshots", "Scan Local Snapshots")}
      </Row>
    </Card>
  );
}

function Background() {
  const app = useApp();
  return (
    <Card title="Background">
      <Row
        title="Monitor Disk Space in Background"
        desc="Closing the window keeps Tolva running in the menu bar and alerts you when free space drops below 1 GB. Enabling this also turns on launch at login."
      >
        <Switch label="Monitor Disk Space in Background" on={app.monitorEnabled} onChange={(on) => void app.toggle_monitor(on)} />
      </Row>
      <Row title="Launch Tolva at Login" desc="Starts Tolva hidden in the menu bar when you log in, so disk monitoring is always on.">
        <Switch label="Launch Tolva at Login" on={app.launchAtLogin} onChange={(on) => void app.toggle_launch_at_login(on)} />
      </Row>
      <Row
        title="Measure Folders Ahead of Time"
        desc={
          "While Tolva is idle it quietly measures your folder sizes in short bursts, at the lowest priority the macOS scheduler offers, so Explore Disk opens instantly instead of making you wait. Read-only, pauses during scans, and eases off on battery." +
          indexed_count_text(app.prescan.indexedDirs)
        }
      >
        <Switch label="Measure Folders Ahead of Time" on={app.prescan.enabled === true} onChange={(on) => void app.toggle_prescan(on)} />
      </Row>
    </Card>
  );
}

function HistoryItem({ entry }: { entry: HistoryEntryView }) {
  const app = useApp();
  return (
    <details class="history-item">
      <summary>
        <span class="history-date">{history_date_text(entry.at)}</span>
        <span class="history-size">{history_size_text(entry)}</span>
      </summary>
      <div class="history-paths">
        {entry.items.map((item, i) => (
          <div key={i}>
            <span class={`history-mode ${item.mode}`}>{history_mode_word(item.mode)}</span>
            <DiskText class="history-path" title={disk_text_plain(item.path)} text={item.path} />
          </div>
        ))}
      </div>
      <button type="button" class="btn-done history-copy" onClick={() => app.copy_history(entry)}>
        Copy list
      </button>
    </details>
  );
}

function History() {
  const app = useApp();
  const entries = history_entries(app.cleanHistory);
  return (
    <Card title="Cleaning History">
      {entries.length === 0 ? (
        <p class="settings-row-desc history-empty">
          Every clean is listed here with the exact files it removed, so you can always check what Tolva did. Nothing has been cleaned
          yet.
        </p>
      ) : (
        <div class="history-list">
          {entries.map((entry, i) => (
            <HistoryItem key={`${i}:${entry.at}`} entry={entry} />
          ))}
        </div>
      )}
    </Card>
  );
}

export function SettingsScreen() {
  const app = useApp();
  return (
    <div class="settings-container">
      <Card title="Getting Started">
        <Row
          title="Take the tour"
          desc="A one-minute walkthrough of scanning, the three goals, and how cleaning keeps your files safe."
        >
          <button type="button" class="btn-done" style={small} onClick={app.start_tour}>
            Start Tour
          </button>
        </Row>
      </Card>
      <Card
        title="App Appearance"
        text="Choose your preferred theme for Tolva or synchronize it with your macOS system preference."
      >
        <Row title="Theme Selection" desc="Select light, dark, or automatic system matching.">
          <div class="theme-selector-group">
            {(
              [
                ["light", "Light"],
                ["dark", "Dark"],
                ["system", "System"],
              ] as const
            ).map(([value, label]) => (
              <button
                type="button"
                key={value}
                class={app.theme === value ? "theme-btn active" : "theme-btn"}
                aria-pressed={app.theme === value}
                onClick={() => app.set_theme(value)}
              >
                {label}
              </button>
            ))}
          </div>
        </Row>
      </Card>
      <Preferences />
      <Background />
      <History />
      <Card title="Software Updates">
        <Row
          title="App Version"
          desc={app.appVersion !== "" ? `You are currently running version v${app.appVersion}.` : "Reading app version..."}
        >
          <button
            type="button"
            class="btn-done"
            style={small}
            disabled={app.updateChecking}
            onClick={() => void app.check_for_updates()}
          >
            {app.updateChecking ? "Checking..." : "Check for Updates"}
          </button>
        </Row>
        {app.updateStatus && <span class="update-status-message">{app.updateStatus}</span>}
      </Card>
      <Card title="Support">
        <Row title="Contact Support" desc="Questions, bugs, or feedback? Email us and we'll help.">
          <button type="button" class="btn-done" style={small} onClick={app.email_support}>
            Email Support
          </button>
        </Row>
        <Row
          title="Report a problem"
          desc="Opens an email with your version, system and the last error filled in, so we can fix it. Nothing is sent automatically."
        >
          <button type="button" class="btn-done" style={small} onClick={app.report_problem}>
            Report a problem
          </button>
        </Row>
      </Card>
    </div>
  );
}
