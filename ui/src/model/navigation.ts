// Which screen shows, what a reload restores of it, the header's titles, and
// which category opening a goal selects.
import { CategoryTable, GoalTable, type CategoryKey, type Goal, type GoalKey } from "./categories";
import { category_is_visible, goal_of_category, type Results } from "./figures";

export type UiTab = "dashboard" | "scanning" | "results" | "cleaning" | "success" | "explorer" | "settings";

/** The screens a reload reopens; a reload during a run or elsewhere opens the dashboard. */
const restorableTabs: readonly string[] = ["results", "dashboard", "settings"];

export function restored_tab(stored: string | null): UiTab {
  return stored !== null && restorableTabs.includes(stored) ? (stored as UiTab) : "dashboard";
}

function isCategoryKey(key: string | null): key is CategoryKey {
  return key !== null && CategoryTable.some((c) => c.key === key);
}

/** The restored category and the goal that holds it. */
export function restored_results_tab(stored: string | null): { resultsTab: CategoryKey; activeGoal: GoalKey } {
  if (!isCategoryKey(stored)) return { resultsTab: "system", activeGoal: "cleanup" };
  return { resultsTab: stored, activeGoal: goal_of_category(stored)?.key ?? "cleanup" };
}

export function goal_by_key(key: string): Goal | undefined {
  return GoalTable.find((g) => g.key === key);
}

/**
 * The category `open_goal` selects: the one asked for; else the current one
 * when the goal holds it; else the goal's first visible category, or its
 * first category when none is visible.
 */
export function goal_results_tab(
  goal: Goal,
  current: CategoryKey,
  asked: CategoryKey | undefined,
  results: Results,
): CategoryKey {
  if (asked !== undefined) return asked;
  if (goal.groups.includes(current)) return current;
  const visible = goal.groups.find((k) => category_is_visible(CategoryTable.find((c) => c.key === k)!, results));
  return visible ?? goal.groups[0];
}

export interface HeaderTitle {
  title: string;
  /** Absent on the success screen. */
  subtitle?: string;
}

const titles: Record<Exclude<UiTab, "results">, HeaderTitle> = {
  dashboard: { title: "Dashboard", subtitle: "What is taking space, and what is safe to clean" },
  scanning: { title: "Scanning", subtitle: "Analyzing system folders and detecting junk files" },
  cleaning: { title: "Cleaning...", subtitle: "Removing selected temporary files and logs" },
  success: { title: "Cleanup Completed" },
  explorer: {
    title: "Explore Disk",
    subtitle: "Step into the biggest folders to find what the scanners don\u2019t know to look for",
  },
  settings: { title: "Settings & Safety", subtitle: "Configure paths and understand safety measures" },
};

export function header_title(tab: UiTab, activeGoal: string): HeaderTitle {
  if (tab !== "results") return titles[tab];
  const goal = goal_by_key(activeGoal) ?? GoalTable[0];
  return { title: goal.label, subtitle: goal.description };
}

/**
 * What a screen change is, for the focus: the screen, the goal of the
 * results screen, the folder of Explore Disk. Each change puts the focus on
 * the new screen's heading.
 */
export function screen_key(tab: UiTab, goal: string, folder: string): string {
  if (tab === "results") return `results:${goal}`;
  if (tab === "explorer") return `explorer:${folder}`;
  return tab;
}
