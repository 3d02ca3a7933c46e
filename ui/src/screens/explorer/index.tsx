// The "explorer" screen. Not built yet: an empty placeholder.
export function ExplorerScreen() {
  return <div class="screen-placeholder" data-screen="explorer" />;
}
