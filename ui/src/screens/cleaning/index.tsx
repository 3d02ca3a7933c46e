// The "cleaning" screen. Not built yet: an empty placeholder.
export function CleaningScreen() {
  return <div class="screen-placeholder" data-screen="cleaning" />;
}
