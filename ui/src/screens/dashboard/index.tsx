// The "dashboard" screen. Not built yet: an empty placeholder.
export function DashboardScreen() {
  return <div class="screen-placeholder" data-screen="dashboard" />;
}
