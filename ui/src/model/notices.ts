// The two one-time prompts above the scan hero, and when each shows.

/** Only a known "no" asks: an unknown answer (none yet, or every read failed) keeps it hidden. */
export function fda_banner_shown(fullDiskAccess: boolean | null, dismissed: boolean): boolean {
  return fullDiskAccess === false && !dismissed;
}

/** Hidden for good once answered; while unanswered, hidden whenever the monitor is on. */
export function monitor_intro_shown(answered: boolean, monitorOn: boolean): boolean {
  return !answered && !monitorOn;
}

export const FdaBanner = {
  badge: "Once",
  title: "Stop macOS asking on every scan",
  before:
    "Tolva looks through Desktop, Documents, and Downloads, and macOS asks permission for each one separately — every single scan. Give Tolva Full Disk Access once and those prompts stop for good. Tick",
  name: "Tolva",
  after: "in the list that opens, then come back. Nothing is ever deleted without you choosing it.",
  dismiss: "Not now",
  open: "Open Settings",
  failed:
    "Could not open System Settings. Open it yourself and go to Privacy & Security → Full Disk Access, then switch on Tolva.",
} as const;

export const MonitorIntro = {
  badge: "New",
  title: "Tolva can watch your disk space",
  // The text is the platform's own (monitorIntro): it names where Tolva stays.
  dismiss: "Not now",
  enable: "Enable monitoring",
} as const;

