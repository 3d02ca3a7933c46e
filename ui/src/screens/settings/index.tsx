// The "settings" screen. Not built yet: an empty placeholder.
export function SettingsScreen() {
  return <div class="screen-placeholder" data-screen="settings" />;
}
