// State and operations of the dashboard, the scan flow and the first-run tour.
// See app.tsx for how a slice is built.
import type { Latest } from "./app";
import type { Base } from "./base";

export interface ScanSlice {}

export function useScanSlice(_app: Base, _latest: Latest): ScanSlice {
  return {};
}
