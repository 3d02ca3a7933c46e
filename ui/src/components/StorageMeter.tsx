// The disk gauge of the header (the dashboard's part).
// Not built yet: draws nothing.
export function StorageMeter() {
  return null;
}
