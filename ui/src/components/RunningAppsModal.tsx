// The running-apps dialog before a clean (the clean flow's part).
// Not built yet: draws nothing.
export function RunningAppsModal() {
  return null;
}
