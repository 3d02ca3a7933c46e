// The list part of the results screen: chips, search, bulk button, rows and
// notes. It holds no state; everything arrives as properties.
import type { ComponentChildren, VNode } from "preact";
import { useMemo, useState } from "preact/hooks";
import { bulk_action, items_text, list_notes, shown_rows, type FilterChip, type ResultRow, type Selection } from "../../model/results";
import { ResultRowView, type Formatters } from "./rows";

export interface ResultsListProps {
  rows: ResultRow[];
  chips: FilterChip[];
  activeFilters: ReadonlySet<string>;
  query: string;
  onQuery: (text: string) => void;
  onToggleFilter: (key: string) => void;
  onSelectGroup: (key: string) => void;
  selectedPaths: Selection;
  onTogglePath: (path: string) => void;
  onToggleRows: (paths: string[], on: boolean) => void;
  onKeep: (paths: string[]) => void;
  formatters: Formatters;
  /** Shown when the goal has no rows at all. */
  emptyAction: ComponentChildren;
}

function Chip({ chip, active, onToggleFilter, onSelectGroup }: { chip: FilterChip; active: boolean } & Pick<ResultsListProps, "onToggleFilter" | "onSelectGroup">) {
  const marker = <span class={`sidebar-select-state ${chip.selectState}`} aria-hidden="true" />;
  return (
    <div
      class={active ? "results-chip active" : "results-chip"}
      onContextMenu={
        chip.canSelectAll
          ? (e) => {
              e.preventDefault();
              onSelectGroup(chip.key);
            }
          : undefined
      }
    >
      {chip.canSelectAll ? (
        <button
          type="button"
          class="results-chip-select"
          title={`Select all ${chip.label}`}
          aria-label={chip.selectState === "all" ? `Deselect all ${chip.label}` : `Select all ${chip.label}`}
          onClick={() => onSelectGroup(chip.key)}
        >
          {marker}
        </button>
      ) : (
        marker
      )}
      <button type="button" class="results-chip-label" aria-pressed={active} onClick={() => onToggleFilter(chip.key)}>
        <span class={`results-sidebar-dot ${chip.dot}`} aria-hidden="true" />
        {chip.label} · {chip.amount}
      </button>
    </div>
  );
}

export function ResultsList(props: ResultsListProps) {
  const { rows, chips, activeFilters, query, selectedPaths } = props;
  if (rows.length === 0) {
    return (
      <div class="category-empty-state">
        <p class="category-empty-title">Nothing to clean here</p>
        {props.emptyAction}
      </div>
    );
  }
  const shown = shown_rows(rows, chips, activeFilters, query);
  const bulk = bulk_action(shown, selectedPaths);
  return (
    <>
      <div class="results-filters" role="group" aria-label="Filter by type">
        {chips.map((chip) => (
          <Chip key={chip.key} chip={chip} active={activeFilters.has(chip.key)} onToggleFilter={props.onToggleFilter} onSelectGroup={props.onSelectGroup} />
        ))}
      </div>
      <div class="results-toolbar">
        <input
          type="search"
          class="results-search"
          placeholder="Filter by name or path"
          aria-label="Filter by name or path"
          value={query}
          onInput={(e) => props.onQuery(e.currentTarget.value)}
        />
        <span class="category-detail-count">{items_text(shown.length)}</span>
        {bulk && (
          <button type="button" class="btn-secondary results-bulk" onClick={() => props.onToggleRows(bulk.paths, bulk.on)}>
            {bulk.label}
          </button>
        )}
      </div>
      <RowList {...props} shown={shown} />
    </>
  );
}

/** Rows drawn at first, and added each time the list is scrolled near its end. */
export const ROWS_AT_ONCE = 50;
const NEAR_END_PX = 1_000;

// A result of tens of thousands of findings cannot be drawn at once in
// time: the list draws its first rows and adds more as it is scrolled, so
// every row is still reached by scrolling. The notes follow the last row.
function RowList(props: ResultsListProps & { shown: ResultRow[] }) {
  const { shown, selectedPaths } = props;
  const [limit, setLimit] = useState(ROWS_AT_ONCE);
  const all = limit >= shown.length;
  // The rows drawn so far are handed back as they were, so rows added at the
  // end leave the others undrawn again; what a row reads changing starts afresh.
  const drawn = useMemo(
    () => new Map<number, VNode>(),
    [shown, selectedPaths, props.onTogglePath, props.onToggleRows, props.onKeep, props.formatters],
  );
  const draw = (row: ResultRow) => {
    let v = drawn.get(row.id);
    if (!v) {
      v = (
        <ResultRowView
          key={row.id}
          row={row}
          selectedPaths={selectedPaths}
          onTogglePath={props.onTogglePath}
          onToggleRows={props.onToggleRows}
          onKeep={props.onKeep}
          formatters={props.formatters}
        />
      );
      drawn.set(row.id, v);
    }
    return v;
  };
  const onScroll = (e: Event) => {
    const el = e.currentTarget as HTMLElement;
    if (!all && el.scrollTop + el.clientHeight >= el.scrollHeight - NEAR_END_PX) setLimit(limit + ROWS_AT_ONCE);
  };
  return (
    <div class="item-list-container scroll-area" onScroll={onScroll}>
      {(all ? shown : shown.slice(0, limit)).map(draw)}
      {all &&
        list_notes(shown).map((note) => (
          <p class="results-note" key={note}>
            {note}
          </p>
        ))}
    </div>
  );
}
