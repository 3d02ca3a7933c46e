// One component per kind of result row. Each draws what its row record and
// the selection say; every rule behind them lives in model/.
import type { ComponentChildren } from "preact";
import { DiskText } from "../../components/DiskText";
import { disk_text_plain, name_tooltip } from "../../model/disk_text";
import { kept_reason } from "../../model/keep";
import { box_state, file_age_time, row_kept_reason, type ResultRow, type Selection } from "../../model/results";
import { can_check, keep_targets } from "../../model/selection";
import type { CategoryItem, LargeFileItem, Reclaim, SnapshotItem } from "../../model/types";
import { CheckButton } from "./CheckButton";
import { TriStateCheckbox } from "./TriStateCheckbox";

export interface Formatters {
  formatBytes: (amount: number) => string;
  formatAge: (seconds: number) => string;
  reclaimLabels: Readonly<Partial<Record<Reclaim, { label: string; hint: string }>>>;
}

export interface RowProps<R extends ResultRow = ResultRow> {
  row: R;
  selectedPaths: Selection;
  onTogglePath: (path: string) => void;
  onToggleRows: (paths: string[], on: boolean) => void;
  /** Puts the paths on the keep list. */
  onKeep: (paths: string[]) => void;
  formatters: Formatters;
}

type RowOf<K extends ResultRow["kind"]> = Extract<ResultRow, { kind: K }>;

const icons = {
  folder: "M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z",
  document: "M6 2h8l5 5v15H6z M14 2v5h5 M9 13h7 M9 17h7",
  clock: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 7v5l3 2",
};

function Icon({ d, color }: { d: string; color?: string }) {
  return (
    <div class="list-item-icon" aria-hidden="true" style={color ? { color } : undefined}>
      <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">
        <path d={d} />
      </svg>
    </div>
  );
}

function TypeChip({ label }: { label: string }) {
  return <span class="row-type-chip">{label}</span>;
}

/** The mark of a path the keep list covers, with the reason as its tooltip. */
function KeptBadge({ reason }: { reason: string }) {
  return reason ? (
    <span class="confidence-badge kept" title={reason}>
      Kept
    </span>
  ) : null;
}

function Card({ left, right }: { left: ComponentChildren; right: ComponentChildren }) {
  return (
    <div class="list-item-card">
      <div class="list-item-left">{left}</div>
      <div class="list-item-right">{right}</div>
    </div>
  );
}

function confidenceClass(confidence: string): string {
  return confidence === "confirmed" || confidence === "review" ? confidence : "location";
}

export function CategoryRow({ row, selectedPaths, onTogglePath, onToggleRows, onKeep, formatters }: RowProps<RowOf<"category">>) {
  const item: CategoryItem = row.item;
  const reportOnly = item.reclaim === "reportOnly";
  const box = box_state(row.paths, selectedPaths);
  const badge = formatters.reclaimLabels[item.reclaim];
  return (
    <div class="list-item-card" data-row={row.id}>
      <div class="list-item-left">
        {!reportOnly && (
          <TriStateCheckbox
            checked={box.checked}
            partial={box.partial}
            disabled={box.disabled}
            label={item.categoryName}
            onChange={() => onToggleRows(row.paths, !box.checked)}
          />
        )}
        <Icon d={icons.folder} color={row.group.color} />
        <div class="list-item-info">
          <div class="list-item-name">
            <DiskText class="list-item-title" text={item.categoryName} cut />
            <TypeChip label={row.group.label} />
            {badge && (
              <span class={`confidence-badge reclaim-${item.reclaim}`} title={badge.hint}>
                {badge.label}
              </span>
            )}
            <KeptBadge reason={row_kept_reason(row)} />
          </div>
          <div class="list-item-path" title={disk_text_plain(item.path)}>
            <DiskText text={item.path} />
          </div>
          {item.explanation !== undefined && item.explanation !== "" && <div class="list-item-explanation">{item.explanation}</div>}
        </div>
      </div>
      <div class="list-item-right">
        {can_check(item.path) && <CheckButton path={item.path} name={item.categoryName} />}
        {!reportOnly && (
          <button
            type="button"
            class="keep-path-btn"
            title="Never touch this — excluded from all future scans"
            aria-label={`Always keep ${item.categoryName}`}
            onClick={(e) => {
              e.stopPropagation();
              onKeep(keep_targets(item));
            }}
          >
            Keep
          </button>
        )}
        <span class="list-item-size">{formatters.formatBytes(item.size)}</span>
      </div>
      {item.subItems.length > 0 && (
        <div class="sub-items-container">
          {item.subItems.map((s, i) => {
            const kept = row.kept.get(s.path) ?? null;
            return (
              <div class="sub-item-row" key={i}>
                {!reportOnly && (
                  <TriStateCheckbox
                    checked={!kept && selectedPaths.has(s.path)}
                    disabled={kept !== null}
                    label={s.name}
                    onChange={() => onTogglePath(s.path)}
                  />
                )}
                <DiskText class="sub-item-name" title={name_tooltip(s.name, s.path)} text={s.name} />
                {s.confidence !== undefined && s.confidence !== "" && (
                  <span class={`confidence-badge ${confidenceClass(s.confidence)}`}>{s.confidence}</span>
                )}
                <KeptBadge reason={kept_reason(kept)} />
                <span class="sub-item-size">{formatters.formatBytes(s.size)}</span>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

export function FileRow({ row, selectedPaths, onTogglePath, formatters }: RowProps<RowOf<"file">>) {
  const item: LargeFileItem = row.item;
  const box = box_state(row.paths, selectedPaths);
  const age = formatters.formatAge(file_age_time(item));
  return (
    <Card
      left={
        <>
          <TriStateCheckbox checked={box.checked} disabled={box.disabled} label={item.name} onChange={() => onTogglePath(item.path)} />
          <Icon d={icons.document} color={row.group.color} />
          <div class="list-item-info">
            <div class="list-item-name">
              <DiskText class="list-item-title" text={item.name} cut />
              <TypeChip label={row.group.label} />
              <KeptBadge reason={row_kept_reason(row)} />
            </div>
            <div class="list-item-path" title={disk_text_plain(item.path)}>
              <DiskText text={item.path} />
            </div>
          </div>
        </>
      }
      right={
        <>
          <span class="list-item-age">{age}</span>
          {can_check(item.path) && <CheckButton path={item.path} name={item.name} />}
          <span class="list-item-size">{formatters.formatBytes(item.size)}</span>
        </>
      }
    />
  );
}

const SNAPSHOT_LINE = "APFS local snapshot";

export function SnapshotRow({ row, selectedPaths, onTogglePath }: RowProps<RowOf<"snapshot">>) {
  const item: SnapshotItem = row.item;
  const key = row.paths[0];
  return (
    <Card
      left={
        <>
          <TriStateCheckbox checked={selectedPaths.has(key)} label={item.name} onChange={() => onTogglePath(key)} />
          <Icon d={icons.clock} color={row.group.color} />
          <div class="list-item-info">
            <div class="list-item-name">
              <DiskText class="list-item-title" text={item.name} cut />
              <TypeChip label={row.group.label} />
            </div>
            <div class="list-item-path" title={SNAPSHOT_LINE}>
              {SNAPSHOT_LINE}
            </div>
          </div>
        </>
      }
      right={<span class="list-item-unknown">size unknown</span>}
    />
  );
}

export function ResultRowView(props: RowProps) {
  const { row } = props;
  if (row.kind === "file") return <FileRow {...props} row={row} />;
  if (row.kind === "snapshot") return <SnapshotRow {...props} row={row} />;
  return <CategoryRow {...props} row={row} />;
}
