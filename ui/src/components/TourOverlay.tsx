// The first-run tour, drawn while the tour is open (the dashboard's part).
// Not built yet: draws nothing.
export function TourOverlay() {
  return null;
}
