// The first-run tour: its steps, where its card goes, and how its keys move
// through it. The overlay measures the page and draws; the rules are here.

export interface TourStep {
  title: string;
  /** The `data-tour` anchor; none shows the card in the middle of the window. */
  target?: string;
  list?: readonly string[];
  body: readonly string[];
}

import type { PlatformTexts } from "./platform";

/** The steps as every platform shows them; `tour_steps` adds the platform's own words. */
export const TourSteps: readonly TourStep[] = [
  {
    title: "Welcome to Tolva",
    body: [
      "Tolva finds the space your apps, AI tools and developer tools leave behind, and shows you exactly what it is before anything is removed.",
      "This tour takes about a minute. You can replay it any time from Settings.",
    ],
  },
  {
    title: "Start with a scan",
    target: "scan",
    body: [
      "A scan looks through your user folder and lists everything Tolva recognises, with its size. It runs on your computer only, uploads nothing, and changes nothing.",
    ],
  },
  {
    title: "Your disk at a glance",
    target: "storage",
    body: [
      "Free space right now. After a scan this shows how much is safe to clean, and the coloured bar shows which categories it comes from.",
      // The platform's note on the meter's second line follows (tour_steps).
    ],
  },
  {
    title: "Free up space now: safe to clean",
    target: "goal-cleanup",
    body: [
      "Caches and logs that your apps and tools rebuild on their own. The ones that cost nothing to rebuild are ticked for you.",
      "Caches are deleted outright, because their apps simply recreate them.",
    ],
  },
  {
    title: "Clean up after apps",
    target: "goal-applications",
    body: [
      "Files left behind by apps you have already uninstalled, and startup entries that point to programs that no longer exist.",
    ],
  },
  {
    title: "Find what is hogging: your own files",
    target: "goal-clutter",
    body: [
      "Large and old files, duplicate copies, stale downloads, old AI agent sessions, VM images and iPhone backups.",
      // Unused Docker images here are ticked, and rebuildable output is deleted rather than trashed.
      "These are mostly yours, so little here is ticked for you. Your own files go to the Trash where you can restore them; rebuildable project output, Docker data, old toolchains and dead git refs are deleted, and the review says which.",
    ],
  },
  {
    title: "Explore Disk",
    target: "explorer",
    body: [
      "Browse any folder by size to find space the scan doesn't know to look for. Anything you remove from here also goes to the Trash.",
    ],
  },
  {
    title: "How cleaning works",
    list: [
      "Open a goal, tick what you want gone, then press Clean.",
      "A review screen lists every path first and says what is deleted for good and what goes to the Trash.",
      "Press Keep on anything you never want offered again.",
      "Tolva stays inside your user folder, skips projects you are working in, and asks you to close apps that are still running.",
    ],
    body: [],
  },
  {
    title: "Settings",
    target: "settings",
    body: ["Your Keep List, Cleaning History, background disk alerts, and this tour again under Getting started."],
  },
];

/** The steps on this platform: the storage step ends with the platform's note on the meter's second line, if it has one. */
export function tour_steps(texts: Pick<PlatformTexts, "tourStorageNote">): TourStep[] {
  return TourSteps.map((s) =>
    s.target === "storage" && texts.tourStorageNote ? { ...s, body: [...s.body, texts.tourStorageNote] } : s,
  );
}

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

export const TOUR_GAP = 14;
export const TOUR_MARGIN = 12;
export const SPOTLIGHT_PAD = 6;

/** Where the card goes: right of the anchor, else below, else above; centred without one; always inside the window. */
export function place_tour_card(
  anchor: Rect | null,
  w: number,
  h: number,
  W: number,
  H: number,
): { top: number; left: number } {
  let left: number;
  let top: number;
  if (!anchor) {
    left = (W - w) / 2;
    top = (H - h) / 2;
  } else if (anchor.left + anchor.width + TOUR_GAP + w <= W - TOUR_MARGIN) {
    left = anchor.left + anchor.width + TOUR_GAP;
    top = anchor.top + anchor.height / 2 - h / 2;
  } else if (anchor.top + anchor.height + TOUR_GAP + h <= H - TOUR_MARGIN) {
    left = anchor.left + anchor.width / 2 - w / 2;
    top = anchor.top + anchor.height + TOUR_GAP;
  } else {
    left = anchor.left + anchor.width / 2 - w / 2;
    top = anchor.top - TOUR_GAP - h;
  }
  return {
    left: Math.max(TOUR_MARGIN, Math.min(left, W - w - TOUR_MARGIN)),
    top: Math.max(TOUR_MARGIN, Math.min(top, H - h - TOUR_MARGIN)),
  };
}

/** The spotlight: 6 px larger than the anchor on every side. */
export function spotlight_box(anchor: Rect): Rect {
  return {
    top: anchor.top - SPOTLIGHT_PAD,
    left: anchor.left - SPOTLIGHT_PAD,
    width: anchor.width + 2 * SPOTLIGHT_PAD,
    height: anchor.height + 2 * SPOTLIGHT_PAD,
  };
}

export interface TourButtons {
  progress: string;
  skip: string;
  back: boolean;
  primary: string;
}

export function tour_buttons(step: number, count: number, finishLabel: string): TourButtons {
  const last = step === count - 1;
  return {
    progress: `${step + 1} of ${count}`,
    skip: last ? "Close" : "Skip tour",
    back: step > 0,
    primary: step === 0 ? "Show me around" : last ? finishLabel : "Next",
  };
}

export type TourKeyAction = "forward" | "back" | null;

/** What an arrow key inside the tour does; "back" on the first step does nothing. Tab and Escape follow every dialog's rule (focus.ts). */
export function tour_key_action(key: string, step: number): TourKeyAction {
  switch (key) {
    case "ArrowRight":
      return "forward";
    case "ArrowLeft":
      return step > 0 ? "back" : null;
    default:
      return null;
  }
}
