// The root component. The screens mount inside it as they are built.
export function AppRoot() {
  return (
    <div class="app-root">
      <main class="app-main" />
    </div>
  );
}
