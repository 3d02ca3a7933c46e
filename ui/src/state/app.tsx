// The page state. AppRoot owns all of it; screens read it and change it only
// through its operations, reached with `useApp()`.
//
// How a screen adds its state: the state is made of slices, one file each.
// `base.ts` holds what the frame and every screen share (screen, goal and
// category, results, selection, settings, theme, notice, background figures,
// first-run flags). Each later slice lives in its own file and is already
// wired in below, so a screen only edits its own file:
//
//   scan.ts      dashboard, scan flow, tour's end (begin_scan, run_scan, finish_tour, …)
//   results.ts   results screen and selection     (keep_path, …)
//   clean.ts     review, clean, success           (open_review, run_clean, …)
//   explore.ts   Explore Disk                     (open_explorer, explore_folder, …)
//   settings.ts  settings screen, update check    (set_preference, toggles, check_for_updates, …)
//   support.ts   support mails                    (email_support, report_problem)
//   tour.ts      the tour from the settings       (start_tour)
//
// A slice file exports an interface of its state and operations and a hook
// `use…Slice(app, latest)`: `app` is everything the slices before it give
// (they run in the order above, so a slice may call the operations of the
// earlier ones; a slice that needs none of them takes only `latest`), and `latest()` returns the whole page state as of the last
// drawing, for a flow that must read state after it has awaited an answer.
// State owned by a slice stays in its hook (useState), or, for a flow long
// enough to want tests of its own, in a plain store in flows/ that the hook
// keeps and subscribes to (`useStore`); storage goes through `app.store` (the
// one guarded writer). Components draw from `useApp()`.
import { createContext } from "preact";
import { useCallback, useContext, useRef, useState } from "preact/hooks";
import { useBaseSlice, type Base } from "./base";
import { useCleanSlice, type CleanSlice } from "./clean";
import { useExploreSlice, type ExploreSlice } from "./explore";
import { restorePageState } from "./restore";
import { useResultsSlice, type ResultsSlice } from "./results";
import { useScanSlice, type ScanSlice } from "./scan";
import { useSettingsSlice, type SettingsSlice } from "./settings";
import type { PageStore } from "./storage";
import { useSupportSlice, type SupportSlice } from "./support";
import { useTourSlice, type TourSlice } from "./tour";

export type App = Base & ScanSlice & ResultsSlice & CleanSlice & ExploreSlice & SettingsSlice & SupportSlice & TourSlice;

/** Returns the whole page state as of the last drawing. */
export type Latest = () => App;

export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error("useApp outside AppRoot");
  return app;
}

/** The whole page state, restored from `store` before the first drawing. */
export function useAppState(store: PageStore): App {
  const [restored] = useState(() => restorePageState(store));
  const ref = useRef<App | null>(null);
  const latest = useCallback<Latest>(() => ref.current!, []);

  const base = useBaseSlice(store, restored);
  const scan = useScanSlice(latest);
  const withScan = { ...base, ...scan };
  const results = useResultsSlice(withScan, latest);
  const withResults = { ...withScan, ...results };
  const clean = useCleanSlice(latest);
  const withClean = { ...withResults, ...clean };
  const explore = useExploreSlice(withClean, latest);
  const withExplore = { ...withClean, ...explore };
  const settings = useSettingsSlice(withExplore, latest);
  const withSettings = { ...withExplore, ...settings };
  const support = useSupportSlice(latest);
  const tour = useTourSlice(withSettings, latest);

  const app: App = { ...withSettings, ...support, ...tour };
  ref.current = app;
  return app;
}
