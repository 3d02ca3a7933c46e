// The screen drawn in the content area for each value of `activeTab`. A
// screen lives in its own folder and exports its component from index.tsx.
import type { ComponentType } from "preact";
import type { UiTab } from "../model/navigation";
import { CleaningScreen } from "./cleaning";
import { DashboardScreen } from "./dashboard";
import { ExplorerScreen } from "./explorer";
import { ResultsScreen } from "./results";
import { ScanningScreen } from "./scanning";
import { SettingsScreen } from "./settings";
import { SuccessScreen } from "./success";

export const Screens: Record<UiTab, ComponentType> = {
  dashboard: DashboardScreen,
  scanning: ScanningScreen,
  results: ResultsScreen,
  cleaning: CleaningScreen,
  success: SuccessScreen,
  explorer: ExplorerScreen,
  settings: SettingsScreen,
};
