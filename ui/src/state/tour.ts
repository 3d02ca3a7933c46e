// The slice of the first-run tour's way back: "Start Tour" on the settings
// screen. The tour's own state (open, seen) is the base slice's; its
// last step, which may start a scan, is the scan slice's. See app.tsx for how
// a slice is built.
import { useCallback } from "preact/hooks";
import type { Latest } from "./app";
import type { Base } from "./base";

export interface TourSlice {
  /** Opens the tour over the dashboard. */
  start_tour(): void;
}

export function useTourSlice(app: Base, latest: Latest): TourSlice {
  const { showScreen } = app;
  return {
    start_tour: useCallback(() => {
      showScreen("dashboard");
      latest().open_tour();
    }, [showScreen, latest]),
  };
}
