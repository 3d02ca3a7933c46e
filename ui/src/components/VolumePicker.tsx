// The disk picker before a scan (the scan flow's part).
// Not built yet: draws nothing.
export function VolumePicker() {
  return null;
}
