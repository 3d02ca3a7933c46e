// The page's catalogue of what a scan finds: the 25 result blocks mapped onto
// 19 categories, the categories grouped into three goals, the reclaim badges,
// the block sets that decide how a clean treats a path, and the scan's step
// texts. Constant data only.
import type { PlatformTexts } from "./platform";
import type { Reclaim, ResultKey } from "./types";

export type CategoryKey =
  | "system"
  | "developer"
  | "aiApps"
  | "apps"
  | "trash"
  | "leftovers"
  | "startupItems"
  | "projects"
  | "downloads"
  | "vmImages"
  | "orphanedCaches"
  | "toolchains"
  | "buildArtifacts"
  | "gitRefs"
  | "largeFiles"
  | "agentHistory"
  | "appleDevices"
  | "duplicates"
  | "snapshots";

export type GoalKey = "cleanup" | "applications" | "clutter";

export interface UiCategory {
  key: CategoryKey;
  label: string;
  /** Tooltip of the category's dashboard card. */
  description: string;
  /** Style class of the category's colour dot and card. */
  dot: string;
  /** A stylesheet variable, "var(--color-…)". */
  color: string;
  sources: readonly ResultKey[];
  /** Outline path data on a 24 by 24 grid (stroke 2, round caps and joins, no fill). */
  icon: string;
  /** Measured by its number of items, not by its bytes. */
  countOnly?: boolean;
  /** Its bytes are counted elsewhere: kept out of goal totals and own_files_total. */
  countedElsewhere?: boolean;
}

export interface Goal {
  key: GoalKey;
  label: string;
  /** Tooltip of the sidebar entry and subtitle of the goal's results screen. */
  description: string;
  /** Member categories in the goal's own order (not the table's). */
  groups: readonly CategoryKey[];
  icon: string;
}

const icons = {
  trays: "M3 4h18v6H3z M3 14h18v6H3z M7 7h.01 M7 17h.01",
  code: "M8 6l-6 6 6 6 M16 6l6 6-6 6 M14 4l-4 16",
  bulb: "M9 18h6 M10 22h4 M12 2a7 7 0 0 0-4 12.7V16h8v-1.3A7 7 0 0 0 12 2z",
  globe: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M3 12h18 M12 3c2.4 2.5 3.6 5.5 3.6 9s-1.2 6.5-3.6 9c-2.4-2.5-3.6-5.5-3.6-9s1.2-6.5 3.6-9z",
  bin: "M3 6h18 M8 6V4h8v2 M5 6l1 15h12l1-15 M10 10v7 M14 10v7",
  cube: "M12 2l9 5v10l-9 5-9-5V7z M3 7l9 5 9-5 M12 12v10",
  bolt: "M13 2L4 14h7l-1 8 9-12h-7z",
  folderPlus: "M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z M12 10v6 M9 13h6",
  trayDown: "M4 14v6h16v-6 M12 3v11 M8 10l4 4 4-4",
  monitor: "M3 4h18v12H3z M8 21h8 M12 16v5",
  warning: "M12 3L2 21h20z M12 9v6 M12 18h.01",
  puzzle: "M4 8h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4h-4a2 2 0 1 0-4 0H4v-4a2 2 0 1 0 0-4z",
  branch: "M6 3v12 M6 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M18 3a3 3 0 1 0 0 6a3 3 0 1 0 0-6z M18 9a9 9 0 0 1-9 9",
  document: "M6 2h8l5 5v15H6z M14 2v5h5 M9 13h7 M9 17h7 M9 9h2",
  bubble: "M4 4h16v12H9l-5 4z M8 10h.01 M12 10h.01 M16 10h.01",
  phone: "M8 2h8a2 2 0 0 1 2 2v16a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z M11 18h2",
  copies: "M9 2h7l4 4v12H9z M16 2v4h4 M5 6v16h11",
  clock: "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 7v5l3 2",
  clipboard: "M9 2h6v4H9z M9 4H5v18h14V4h-4 M9 11h6 M9 15h6 M9 19h3",
};

/** The 19 categories; this order is the display order of cards, meter segments and the nothing-to-clean line. */
export const CategoryTable: readonly UiCategory[] = [
  { key: "system", label: "System", description: "macOS caches, logs, and temporary system files.",
    dot: "system-junk", color: "var(--color-cyan)", sources: ["systemJunk"], icon: icons.trays },
  { key: "developer", label: "Developer & IDEs",
    description: "Caches from developer tools, package managers, and code editors.",
    dot: "developer", color: "var(--color-purple)", sources: ["developerJunk", "ideJunk", "simulators"], icon: icons.code },
  { key: "aiApps", label: "AI Desktop Apps", description: "AI desktop app caches, plus Python & ML tool caches.",
    dot: "ai-junk", color: "var(--color-pink)", sources: ["aiJunk", "aiAppJunk"], icon: icons.bulb },
  { key: "apps", label: "General Apps", description: "General app, browser, and creative tool caches.",
    dot: "app-junk", color: "var(--color-teal)", sources: ["appJunk", "creativeJunk"], icon: icons.globe },
  { key: "trash", label: "Trash", description: "Files sitting in your Trash, ready to be removed for good.",
    dot: "trash", color: "var(--color-amber)", sources: ["trash"], icon: icons.bin },
  { key: "leftovers", label: "App Leftovers",
    description: "Leftover files from uninstalled apps (Confirmed = safe to remove, Review = we're not fully certain).",
    dot: "leftovers", color: "var(--color-rose)", sources: ["appLeftovers"], icon: icons.cube },
  { key: "startupItems", label: "Startup Items",
    description: "Login items that start a program which is no longer on this Mac. They free almost no space but fail at every login.",
    dot: "startup-items", color: "var(--color-fuchsia)", sources: ["startupItems"], icon: icons.bolt, countOnly: true },
  { key: "projects", label: "Idle Projects",
    description: "Reinstallable dependencies (node_modules, target, venv...) in projects untouched for 30+ days.",
    dot: "projects", color: "var(--color-orange)", sources: ["projectDeps"], icon: icons.folderPlus },
  { key: "downloads", label: "Stale Downloads",
    description: "Smaller files sitting in Downloads for months, grouped by age. Your own documents — review before removing.",
    dot: "downloads", color: "var(--color-blue)", sources: ["downloadsClutter"], icon: icons.trayDown },
  { key: "vmImages", label: "VM & Sandbox Images",
    description: "Virtual disks for Docker, OrbStack, and AI sandboxes. Often the single largest item on disk — review each one.",
    dot: "vm-images", color: "var(--color-violet)", sources: ["vmImages", "dockerData"], icon: icons.monitor },
  { key: "orphanedCaches", label: "Orphaned Tool Caches",
    description: "Caches belonging to developer tools that were not found on the search path — each one says what removing it costs.",
    dot: "orphaned-caches", color: "var(--color-red)", sources: ["orphanedCaches"], icon: icons.warning },
  { key: "toolchains", label: "Old Toolchains",
    description: "Installed Rust toolchains that are not your default and are not pinned by any project.",
    dot: "toolchains", color: "var(--color-yellow)", sources: ["staleToolchains"], icon: icons.puzzle },
  { key: "buildArtifacts", label: "Build Output",
    description: "Compiled output (target, dist, build, .next) across all your projects — regenerated by the next build.",
    dot: "build-artifacts", color: "var(--color-lime)", sources: ["buildArtifacts"], icon: icons.cube },
  { key: "gitRefs", label: "Git Dead Refs",
    description: "Repos whose .git holds leftover backup refs from a past history rewrite. Removing them rewrites nothing and changes no commit IDs.",
    dot: "git-refs", color: "var(--color-indigo)", sources: ["gitRefs"], icon: icons.branch },
  { key: "largeFiles", label: "Large & Old Files",
    description: "Files over 100 MB, plus files over 50 MB untouched for 6+ months — review before removing.",
    dot: "large-files", color: "var(--color-emerald)", sources: ["largeFiles", "oldFiles"], icon: icons.document },
  { key: "agentHistory", label: "AI Agent History",
    description: "Claude Code and Codex conversations you have not opened in a month or more. Removing one means it can no longer be resumed.",
    dot: "agent-history", color: "var(--color-coral)", sources: ["agentSessions"], icon: icons.bubble },
  { key: "appleDevices", label: "iPhone & iPad Files",
    description: "Device backups, iOS update files, and macOS installer apps kept on this Mac.",
    dot: "apple-devices", color: "var(--color-sand)", sources: ["appleDeviceFiles"], icon: icons.phone },
  { key: "duplicates", label: "Duplicate Files",
    description: "Identical copies across Ollama, LM Studio, Hugging Face, and your Desktop, Documents, and Downloads. Keep one copy of each.",
    dot: "duplicates", color: "var(--color-slate)", sources: ["duplicates"], icon: icons.copies, countedElsewhere: true },
  { key: "snapshots", label: "Local Snapshots",
    description: 'APFS local snapshots kept by Time Machine. macOS reports their space as "purgeable".',
    dot: "snapshots", color: "var(--color-sky)", sources: ["snapshots"], icon: icons.clock },
];

/** The three goals in sidebar order. */
export const GoalTable: readonly Goal[] = [
  { key: "cleanup", label: "Free up space now", description: "Safe junk Tolva can clear in one go",
    groups: ["system", "developer", "aiApps", "apps", "trash"], icon: icons.clipboard },
  { key: "applications", label: "Clean up after apps", description: "Leftovers from apps you removed or never open",
    groups: ["leftovers", "orphanedCaches", "startupItems"], icon: icons.cube },
  { key: "clutter", label: "Find what is hogging", description: "Big, old and forgotten files taking up room",
    groups: ["largeFiles", "duplicates", "agentHistory", "appleDevices", "downloads", "projects", "buildArtifacts",
      "vmImages", "toolchains", "gitRefs", "snapshots"], icon: icons.document },
];

/** The categories whose findings the page calls safe to clean: the goal "cleanup". */
export const CleanupCategories: ReadonlySet<CategoryKey> = new Set(GoalTable[0].groups);

/** Every block in category-table order: the order of the default selection and of trimming after a clean. */
export const AllSources: readonly ResultKey[] = CategoryTable.flatMap((c) => c.sources);

/** Blocks of single files, each selected by its own path. */
export const FileRowSources: ReadonlySet<ResultKey> = new Set<ResultKey>(["largeFiles", "oldFiles"]);

/** Blocks whose selected paths go to the Trash rather than being deleted at once. */
export const TrashSources: ReadonlySet<ResultKey> = new Set<ResultKey>([
  "largeFiles",
  "oldFiles",
  "downloadsClutter",
  "vmImages",
  "appLeftovers",
  "startupItems",
  "duplicates",
  "agentSessions",
  "appleDeviceFiles",
]);

/** Blocks whose apps are checked for running before a clean, in the order their names are sent. */
export const RunningAppSources: readonly ResultKey[] = ["ideJunk", "aiAppJunk", "creativeJunk", "appJunk", "aiJunk", "vmImages"];

/** Badge text and tooltip of each reclaim class; "free" carries no badge. */
export const reclaimLabels: Readonly<Partial<Record<Reclaim, { label: string; hint: string }>>> = {
  costly: { label: "Rebuild cost", hint: "Safe to remove, but getting it back means a slow rebuild or a large download." },
  judgment: { label: "Your call", hint: "Not automatically regenerated — review this before removing it." },
  reportOnly: { label: "Info only", hint: "Tolva will not delete this. The explanation says how to shrink it." },
};

/** The scan's status texts in scan order; the last runs only with snapshot scanning on. A test holds them to what the core announces. */
export const ScanSteps: readonly string[] = [
  "Scanning System Junk...",
  "Scanning Trash Bins...",
  "Scanning Developer Junk...",
  "Scanning AI & Python Caches...",
  "Scanning IDE & Editor Caches...",
  "Scanning AI Desktop Apps...",
  "Scanning Creative & Design Caches...",
  "Scanning Apps & Browsers...",
  "Scanning Uninstalled App Leftovers...",
  "Checking startup items...",
  "Scanning Large & Old Files...",
  "Finding duplicate files...",
  "Scanning Idle Project Dependencies...",
  "Scanning build output...",
  "Scanning virtual machine images...",
  "Checking installed toolchains...",
  "Checking for orphaned tool caches...",
  "Checking Xcode simulators...",
  "Checking iPhone and iPad files...",
  "Checking Docker...",
  "Checking AI agent history...",
  "Reviewing Downloads...",
  "Checking repositories for dead git refs...",
  "Checking local snapshots...",
];

/** The category-table row of a key, if it is one. */
export function category_by_key(key: string): UiCategory | undefined {
  return CategoryTable.find((c) => c.key === key);
}

/** The categories whose description names places of one system: theirs comes with the platform's texts. */
const PlatformDescriptions: Partial<Record<CategoryKey, keyof PlatformTexts>> = {
  system: "systemCategoryDesc",
  startupItems: "startupItemsCategoryDesc",
  appleDevices: "appleDevicesCategoryDesc",
};

/** The category's description on this platform: the dashboard card's tooltip. */
export function category_description(category: UiCategory, texts: PlatformTexts): string {
  const key = PlatformDescriptions[category.key];
  return key ? texts[key] : category.description;
}
