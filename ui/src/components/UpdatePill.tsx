// The update offer at the lower right (the update check's part).
// Not built yet: draws nothing.
export function UpdatePill() {
  return null;
}
