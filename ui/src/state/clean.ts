// State and operations of the review dialog, the clean and the success screen.
// See app.tsx for how a slice is built.
import type { Latest } from "./app";
import type { Base } from "./base";
import type { ScanSlice } from "./scan";
import type { ResultsSlice } from "./results";

export interface CleanSlice {}

export function useCleanSlice(_app: Base & ScanSlice & ResultsSlice, _latest: Latest): CleanSlice {
  return {};
}
