// State and operations of the results screen and the selection.
// See app.tsx for how a slice is built.
import type { Latest } from "./app";
import type { Base } from "./base";
import type { ScanSlice } from "./scan";

export interface ResultsSlice {}

export function useResultsSlice(_app: Base & ScanSlice, _latest: Latest): ResultsSlice {
  return {};
}
