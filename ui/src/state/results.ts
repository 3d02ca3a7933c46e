// State and operations of the results screen and the selection.
// See app.tsx for how a slice is built.
import { useCallback } from "preact/hooks";
import type { CategoryKey } from "../model/categories";
import { apply_keep, set_paths_selected, toggle_path } from "../model/selection";
import type { Latest } from "./app";
import type { Base } from "./base";
import type { ScanSlice } from "./scan";

export interface ResultsSlice {
  /** Removes the path from the selection when present, else adds it. */
  toggle_path(path: string): void;
  set_paths_selected(paths: readonly string[], on: boolean): void;
  /** A filter chip's key joins the filters that are on, or leaves them. */
  toggle_filter(key: CategoryKey): void;
  /** Puts a path on the keep list and unticks, in every goal, what the list now covers. */
  keep_path(path: string): void;
  /** keep_path of several paths at once: the Keep of a whole finding. */
  keep_paths(paths: readonly string[]): void;
}

export function useResultsSlice(app: Base & ScanSlice, latest: Latest): ResultsSlice {
  const { setSelectedPaths, setSettings, setActiveFilters } = app;
  // Each operation works from the state as last drawn, so two in one event
  // handler see each other only after a drawing; the page never issues two.
  const keep_paths = useCallback(
    (paths: readonly string[]) => {
      const { settings, selectedPaths } = latest();
      const kept = apply_keep(settings.keepPaths, selectedPaths, paths);
      if (!kept.changed) return;
      setSettings({ ...settings, keepPaths: kept.keepPaths });
      setSelectedPaths(kept.selection);
    },
    [latest, setSelectedPaths, setSettings],
  );
  return {
    toggle_path: useCallback((path) => setSelectedPaths(toggle_path(latest().selectedPaths, path)), [latest, setSelectedPaths]),
    set_paths_selected: useCallback(
      (paths, on) => setSelectedPaths(set_paths_selected(latest().selectedPaths, paths, on)),
      [latest, setSelectedPaths],
    ),
    toggle_filter: useCallback(
      (key) => setActiveFilters(toggle_path(latest().activeFilters, key) as Set<CategoryKey>),
      [latest, setActiveFilters],
    ),
    keep_path: useCallback((path) => keep_paths([path]), [keep_paths]),
    keep_paths,
  };
}
