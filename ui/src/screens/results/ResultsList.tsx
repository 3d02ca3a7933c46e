// The list part of the results screen: chips, search, bulk button, rows and
// notes. It holds no state; everything arrives as properties.
import type { ComponentChildren } from "preact";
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
      <div class="item-list-container scroll-area">
        {shown.map((row) => (
          <ResultRowView
            key={row.id}
            row={row}
            selectedPaths={selectedPaths}
            onTogglePath={props.onTogglePath}
            onToggleRows={props.onToggleRows}
            onKeep={props.onKeep}
            formatters={props.formatters}
          />
        ))}
        {list_notes(shown).map((note) => (
          <p class="results-note" key={note}>
            {note}
          </p>
        ))}
      </div>
    </>
  );
}
