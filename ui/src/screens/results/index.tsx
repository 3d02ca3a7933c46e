// The "results" screen. Not built yet: an empty placeholder.
export function ResultsScreen() {
  return <div class="screen-placeholder" data-screen="results" />;
}
