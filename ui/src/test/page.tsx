// The real page state and frame for component tests, with a handle on the
// state, and the step that lets answers and effects settle under fake timers.
import { act } from "@testing-library/preact";
import { vi } from "vitest";
import { Frame } from "../AppRoot";
import { AppContext, useAppState, type App } from "../state/app";
import type { PageStore } from "../state/storage";

/** Draws the page on `store`; `onState` receives the page state at every drawing. */
export function PageHarness({ store, onState }: { store: PageStore; onState: (app: App) => void }) {
  const app = useAppState(store);
  onState(app);
  return (
    <AppContext.Provider value={app}>
      <Frame />
    </AppContext.Provider>
  );
}

/** Lets pending answers, bindings and effects settle (fake time moves by `ms`). */
export async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
