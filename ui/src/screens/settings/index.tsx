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
import { code_parts } from "../../model/platform";
import { useApp } from "../../state/app";
import type { Preference } from "../../state/settings";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

// The screen's smaller buttons (a touch the stylesheet leaves to the page).
const small = { padding: "6px 14px", fontSize: "12px", whiteSpace: "nowrap", flexShrink: 0 };

function Card({ title, text, children }: { title: string; text?: string; children: ComponentChildren }) {
  return (
    <section class="settings-card">
      <h2 class="settings-card-title">{title}</h2>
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

/** A line of the platform's texts, its `code` parts set as code. */
function CodeLine({ line, home }: { line: string; home: string }) {
  return (
    <>
      {code_parts(line, home).map((p, i) => (p.code ? <code key={i}>{p.text}</code> : p.text))}
    </>
  );
}

function Preferences() {
  const app = useApp();
  const { texts, hasFullDiskAccessSetting, hasLocalSnapshots, home } = app.platform;
  const granted = app.fullDiskAccess === true;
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
        title={texts.fullDiskAccessTitle}
        desc={granted || !hasFullDiskAccessSetting ? texts.fullDiskAccessGranted : texts.fullDiskAccessNotGranted}
      >
        {granted || !hasFullDiskAccessSetting ? (
          <span style={{ color: "var(--color-emerald)", fontWeight: 600, fontSize: "13px" }}>
            {texts.fullDiskAccessGrantedWord}
          </span>
        ) : (
          <button type="button" class="btn-clean" style={small} onClick={() => void app.open_fda_settings()}>
            Open Settings
          </button>
        )}
      </Row>
      <Row
        title="Stays inside your user folder"
        desc={<CodeLine line={texts.userFolderLine} home={home} />}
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
        desc={texts.ignoreWriteFailures}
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
              // Keyed by the path (and which copy of it), so that removing one
              // entry leaves the others' rows, and the focus, in place.
              <li class="keep-list-item" key={`${keep.slice(0, i).filter((p) => p === path).length}:${path}`}>
                <DiskText class="keep-list-path" title={disk_text_plain(path)} text={path} />
                <button type="button" class="keep-list-remove" aria-label={`Remove ${path}`} onClick={() => app.unkeep_path(path)}>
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
            Scan Local Snapshots{" "}
            <span class={hasLocalSnapshots ? "settings-badge-admin" : "settings-badge-unavailable"}>{texts.snapshotsBadge}</span>
          </>
        }
        desc={texts.snapshotsDesc}
      >
        {hasLocalSnapshots && pref("scanSnapshots", "Scan Local Snapshots")}
      </Row>
    </Card>
  );
}

function Background() {
  const app = useApp();
  const { texts } = app.platform;
  return (
    <Card title="Background">
      <Row
        title="Monitor Disk Space in Background"
        desc={texts.monitorDesc + texts.monitorNoTrayHint}
      >
        <Switch label="Monitor Disk Space in Background" on={app.monitorEnabled} onChange={(on) => void app.toggle_monitor(on)} />
      </Row>
      <Row title="Launch Tolva at Login" desc={texts.launchAtLoginDesc}>
        <Switch label="Launch Tolva at Login" on={app.launchAtLogin} onChange={(on) => void app.toggle_launch_at_login(on)} />
      </Row>
      <Row
        title="Measure Folders Ahead of Time"
        desc={texts.prescanDesc + indexed_count_text(app.prescan.indexedDirs)}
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
      <Card title="App Appearance" text={app.platform.texts.themeCardText}>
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
