// The review dialog, the clean and the success screen, as the page sees
// them. See app.tsx for how a slice is built; the flow itself, and what one
// clean at a time means, is in flows/clean.ts: this hook only keeps it and
// draws again when its state changes.
import { useEffect, useState } from "preact/hooks";
import * as commands from "../commands";
import { createCleanFlow, type CleanOperations, type CleanState } from "../flows/clean";
import type { Latest } from "./app";
import { useStore } from "./use_store";

export { CLEAN_MIN_MS, CleanTexts, type RunningApps } from "../flows/clean";

export interface CleanSlice extends CleanState, CleanOperations {}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function useCleanSlice(latest: Latest): CleanSlice {
  const [flow] = useState(() =>
    createCleanFlow({
      commands,
      // The earlier slices' state and operations as last drawn.
      page: {
        state: latest,
        notify: (type, text) => latest().notify(type, text),
        showScreen: (tab) => latest().showScreen(tab),
        setScanResults: (results) => latest().setScanResults(results),
        setSelectedPaths: (paths) => latest().setSelectedPaths(paths),
        setCleanHistory: (history) => latest().setCleanHistory(history),
        refresh_disk_status: () => latest().refresh_disk_status(),
      },
      wait,
      now: Date.now,
    }),
  );
  useEffect(() => flow.dispose, [flow]);
  const state = useStore(flow.store);
  return {
    ...state,
    open_review: flow.open_review,
    close_review: flow.close_review,
    confirm_clean: flow.confirm_clean,
    recheck_running_apps: flow.recheck_running_apps,
    close_running_apps: flow.close_running_apps,
    empty_trash_now: flow.empty_trash_now,
  };
}
