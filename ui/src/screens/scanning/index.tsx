// The "scanning" screen. Not built yet: an empty placeholder.
export function ScanningScreen() {
  return <div class="screen-placeholder" data-screen="scanning" />;
}
