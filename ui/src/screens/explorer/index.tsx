// The "explorer" screen: one folder's children by size, with the breadcrumb,
// Up, the roots, Keep and picks for the common review.
import { Fragment } from "preact";
import { useMemo } from "preact/hooks";
import { WindowedList } from "../../components/WindowedList";
import { bar_widths, breadcrumb_segments, EXPLORE_SLOW_S, footer_text, is_kept, up_target } from "../../model/explore";
import { formatBytes } from "../../model/format";
import type { SubItem } from "../../model/types";
import { useApp } from "../../state/app";
import type { ExploreProgress } from "../../state/explore";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain } from "../../model/disk_text";

function MeasuringPanel({ progress }: { progress: ExploreProgress }) {
  return (
    <div class="explorer-working" role="status" aria-live="polite">
      <div class="explorer-working-head">
        <span class="explorer-spinner" aria-hidden="true" />
        <span class="explorer-working-title">Measuring folder sizes…</span>
        <span class="explorer-working-elapsed">{`${Math.floor(progress.elapsed)}s`}</span>
      </div>
      <div class="explorer-working-track" aria-hidden="true">
        <div class="explorer-working-sweep" />
      </div>
      <div class="explorer-working-detail" title={progress.path ? disk_text_plain(progress.path) : undefined}>
        {progress.path ? <DiskText text={progress.path} /> : "Opening folder…"}
      </div>
      {progress.bytes > 0 && <div class="explorer-working-count">{`${formatBytes(progress.bytes)} measured so far`}</div>}
      {progress.elapsed > EXPLORE_SLOW_S && (
        <div class="explorer-working-note">
          Large folders can take up to a minute the first time. Tolva keeps the result, so coming back here will be instant.
        </div>
      )}
    </div>
  );
}

function Row({ entry, width, picked, kept }: { entry: SubItem; width: number; picked: boolean; kept: boolean }) {
  const app = useApp();
  const folder = entry.type === "directory";
  return (
    <div class={kept ? "explorer-row kept" : "explorer-row"}>
      <label class="checkbox">
        <input
          type="checkbox"
          class="checkbox-native"
          aria-label={entry.name}
          checked={picked}
          disabled={kept}
          onChange={() => {
            if (!kept) app.toggle_pick(entry.path);
          }}
        />
        <span class={picked ? "checkbox-custom checked" : "checkbox-custom"} aria-hidden="true" />
      </label>
      <button
        type="button"
        class="explorer-name"
        disabled={!folder}
        title={folder ? `Open ${disk_text_plain(entry.name)}` : disk_text_plain(entry.name)}
        onClick={() => folder && void app.explore_folder(entry.path)}
      >
        <span class="explorer-icon" aria-hidden="true">
          {folder ? "📁" : "📄"}
        </span>
        <DiskText class="explorer-label" text={entry.name} />
      </button>
      <div class="explorer-bar" aria-hidden="true">
        <div class="explorer-bar-fill" style={{ width: `${width}%` }} />
      </div>
      <span class="explorer-size">{formatBytes(entry.size)}</span>
      {kept ? (
        <span class="explorer-kept-tag" title="On your keep list">
          Kept
        </span>
      ) : (
        <button
          type="button"
          class="keep-path-btn"
          title="Never touch this — excluded from all future scans"
          onClick={() => app.keep_explorer_path(entry.path)}
        >
          Keep
        </button>
      )}
    </div>
  );
}

// A folder can hold tens of thousands of entries: only the rows near the view
// are drawn, inside the page's scrolling content.
const ROW_PX = 36;
const ROW_GAP_PX = 2;
const entryKey = (e: SubItem) => e.path;
const rowHeight = () => ROW_PX;
const pageScroller = (list: HTMLElement) => list.closest<HTMLElement>(".panel-content");

function Body() {
  const app = useApp();
  const entries = app.explorerEntries;
  const widths = useMemo(() => {
    const w = bar_widths(entries);
    return new Map(entries.map((e, i) => [e.path, w[i]]));
  }, [entries]);
  if (app.explorerLoading && app.explorerProgress) return <MeasuringPanel progress={app.explorerProgress} />;
  if (entries.length === 0) return app.explorerError ? null : <div class="explorer-empty">This folder is empty.</div>;
  return (
    <WindowedList
      class="explorer-list"
      items={entries}
      itemKey={entryKey}
      estimate={rowHeight}
      gap={ROW_GAP_PX}
      scroller={pageScroller}
      renderItem={(entry) => (
        <Row
          entry={entry}
          width={widths.get(entry.path) ?? 2}
          picked={app.explorerPicks.has(entry.path)}
          kept={is_kept(entry.path, app.settings.keepPaths)}
        />
      )}
    />
  );
}

export function ExplorerScreen() {
  const app = useApp();
  const crumbs = breadcrumb_segments(app.explorerPath);
  const upDisabled = app.explorerIsRoot || app.explorerLoading;
  return (
    <div class="explorer-container">
      <div class="explorer-toolbar">
        <button
          type="button"
          class="explorer-up"
          disabled={upDisabled}
          title={app.explorerIsRoot ? "Already at the top level Tolva can manage" : "Go up one folder"}
          onClick={() => void app.explore_folder(up_target(app.explorerPath))}
        >
          ↑ Up
        </button>
        <nav class="explorer-crumbs" aria-label="Folder path">
          {crumbs.map((c, i) => (
            <Fragment key={c.path}>
              {i > 0 && (
                <span class="explorer-crumb-sep" aria-hidden="true">
                  /
                </span>
              )}
              <button
                type="button"
                class="explorer-crumb"
                // After a failed listing the folder's rows are gone: its crumb reads it again.
                disabled={i === crumbs.length - 1 && app.explorerError === ""}
                onClick={() => void app.explore_folder(c.path)}
              >
                <DiskText text={c.label} />
              </button>
            </Fragment>
          ))}
        </nav>
      </div>
      {app.explorerRoots.length > 1 && (
        <div class="explorer-roots">
          {app.explorerRoots.map((root) => (
            <button type="button" key={root} class="explorer-root-btn" onClick={() => void app.explore_folder(root)}>
              <DiskText text={root} />
            </button>
          ))}
        </div>
      )}
      {app.explorerError && <div class="explorer-error">{app.explorerError}</div>}
      {!app.explorerLoading && app.explorerFromCache && (
        <div class="explorer-cached" title="Measured earlier by background indexing">
          ⚡ Shown from Tolva’s background index — no waiting.
        </div>
      )}
      <Body />
      {app.explorerPicks.size > 0 && (
        <div class="explorer-footer">
          <span>{footer_text(app.explorerEntries, app.explorerPicks)}</span>
          <div class="explorer-footer-actions">
            <button type="button" class="btn-secondary" onClick={app.clear_picks}>
              Clear
            </button>
            <button type="button" class="btn-clean" disabled={app.cleanRunning} onClick={app.clean_selected}>
              Clean Selected
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
