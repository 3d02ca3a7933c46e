// State and operations of Explore Disk, the settings screen and the update
// check. See app.tsx for how a slice is built.
import type { Latest } from "./app";
import type { Base } from "./base";
import type { CleanSlice } from "./clean";
import type { ResultsSlice } from "./results";
import type { ScanSlice } from "./scan";

export interface ExploreSlice {
  /** The sidebar's "Explore Disk": the explorer screen (its listing comes with Explore Disk). */
  open_explorer(): void;
}

export function useExploreSlice(app: Base & ScanSlice & ResultsSlice & CleanSlice, _latest: Latest): ExploreSlice {
  return {
    open_explorer: () => app.showScreen("explorer"),
  };
}
