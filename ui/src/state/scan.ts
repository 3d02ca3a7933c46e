// The dashboard, the scan flow and the first-run tour's end, as the page
// sees them. See app.tsx for how a slice is built; the flow itself, and what
// one scan at a time means, is in flows/scan.ts: this hook only keeps it and
// draws again when its state changes.
import { useState } from "preact/hooks";
import * as commands from "../commands";
import { createScanFlow, type ScanOperations, type ScanState } from "../flows/scan";
import type { Latest } from "./app";
import { useStore } from "./use_store";

export type { VolumePickerState } from "../flows/scan";

export interface ScanSlice extends ScanState, ScanOperations {}

export function useScanSlice(latest: Latest): ScanSlice {
  const [flow] = useState(() =>
    createScanFlow({
      commands,
      // The base slice's state and operations as last drawn.
      page: {
        state: latest,
        setScanResults: (results) => latest().setScanResults(results),
        setSelectedPaths: (paths) => latest().setSelectedPaths(paths),
        showScreen: (tab) => latest().showScreen(tab),
        setResultsTab: (key) => latest().setResultsTab(key),
        notify: (type, text) => latest().notify(type, text),
        close_tour: () => latest().close_tour(),
        open_goal: (goal, category, results) => latest().open_goal(goal, category, results),
      },
    }),
  );
  const state = useStore(flow.store);
  return {
    ...state,
    begin_scan: flow.begin_scan,
    toggle_volume: flow.toggle_volume,
    apply_volume_selection: flow.apply_volume_selection,
    close_volume_picker: flow.close_volume_picker,
    run_scan: flow.run_scan,
    stop_scan: flow.stop_scan,
    finish_tour: flow.finish_tour,
    open_fda_settings: flow.open_fda_settings,
  };
}
