// The list part of the results screen: chips, search, bulk button, rows and
// notes. It holds no state; everything arrives as properties.
import type { ComponentChildren } from "preact";
import { useCallback } from "preact/hooks";
import { WindowedList } from "../../components/WindowedList";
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

// Heights before a row is drawn and measured (px, as the sheet lays them out
// in the window): a card, a line of explanation, and each sub-item under it.
const CARD_PX = 57;
const EXPLANATION_PX = 20;
const SUB_ITEMS_PX = 10;
const SUB_ITEM_PX = 30;
const SUB_ITEM_GAP_PX = 6;
const ROW_GAP_PX = 8;

export function estimated_height(row: ResultRow): number {
  if (row.kind !== "category") return CARD_PX;
  const item = row.item;
  const subs = item.subItems?.length ?? 0;
  return (
    CARD_PX +
    (item.explanation ? EXPLANATION_PX : 0) +
    (subs > 0 ? SUB_ITEMS_PX + subs * SUB_ITEM_PX + (subs - 1) * SUB_ITEM_GAP_PX : 0)
  );
}

const rowKey = (row: ResultRow) => row.id;

// Only the rows near the view are drawn (a result can hold tens of
// thousands); the notes follow the last row.
function RowList(props: ResultsListProps & { shown: ResultRow[] }) {
  const { shown, selectedPaths } = props;
  // The list hands back a row drawn before as it was while this stays the
  // same, so a scroll draws only the rows that enter the view; what a row
  // reads changing draws the rows afresh.
  const draw = useCallback(
    (row: ResultRow) => (
      <ResultRowView
        row={row}
        selectedPaths={selectedPaths}
        onTogglePath={props.onTogglePath}
        onToggleRows={props.onToggleRows}
        onKeep={props.onKeep}
        formatters={props.formatters}
      />
    ),
    [shown, selectedPaths, props.onTogglePath, props.onToggleRows, props.onKeep, props.formatters],
  );
  return (
    <WindowedList
      class="item-list-container scroll-area"
      items={shown}
      itemKey={rowKey}
      estimate={estimated_height}
      gap={ROW_GAP_PX}
      renderItem={draw}
      after={list_notes(shown).map((note) => (
        <p class="results-note" key={note}>
          {note}
        </p>
      ))}
    />
  );
}
