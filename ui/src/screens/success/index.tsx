// The "success" screen. Not built yet: an empty placeholder.
export function SuccessScreen() {
  return <div class="screen-placeholder" data-screen="success" />;
}
