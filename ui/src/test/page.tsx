// The real page (state and frame) for component tests, over the fake bridge
// and in-memory storage, with a handle on the page state.
//
//   const t = pageTests();   // at the top of the file: fake timers, a fresh fake bridge per test
//   const page = renderPage({ session: { scanResults: fullScanResults() } });
//   await settle();
//   page.app().scanResults;
import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { installFakeCommands, type FakeCommands } from "./fakeCommands";
import { Frame } from "../AppRoot";
import { AppContext, useAppState, type App } from "../state/app";
import { createPageStore, memoryStore, type KeyValueStore, type PageStore } from "../state/storage";

export interface Page {
  app(): App;
  session: KeyValueStore;
  local: KeyValueStore;
  store: PageStore;
}

/** Quiet local storage: the tour and both prompts answered, settings written. */
export const QUIET_LOCAL = {
  tolvaSettings: "{}",
  tolvaTourSeen: "1",
  tolvaMonitorIntroSeen: "1",
  tolvaFdaNoticeDismissed: "1",
};

/** Seeds storage (objects are stored as JSON) and renders the page. */
export function renderPage(seed: { session?: Record<string, unknown>; local?: Record<string, unknown> | null } = {}): Page {
  const session = memoryStore();
  const local = memoryStore();
  const put = (s: KeyValueStore, values: Record<string, unknown>) => {
    for (const [k, v] of Object.entries(values)) s.setItem(k, typeof v === "string" ? v : JSON.stringify(v));
  };
  put(session, seed.session ?? {});
  if (seed.local !== null) put(local, seed.local ?? QUIET_LOCAL);
  const store = createPageStore(session, local);
  let current: App;
  function Harness() {
    current = useAppState(store);
    return (
      <AppContext.Provider value={current}>
        <Frame />
      </AppContext.Provider>
    );
  }
  render(<Harness />);
  return { app: () => current, session, local, store };
}

/** Lets pending answers and effects settle (fake time moves by `ms`). */
export async function settle(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Registers the hooks every page test needs; `t.fake` is the current test's fake bridge. */
export function pageTests(): { fake: FakeCommands } {
  const t = {} as { fake: FakeCommands };
  beforeAll(async () => {
    // Loaded once here so that the page's lazy imports of them resolve at once.
    await import("../bindings/app");
    await import("../bindings/autostart");
  });
  beforeEach(() => {
    vi.useFakeTimers();
    t.fake = installFakeCommands();
  });
  afterEach(() => {
    cleanup();
    t.fake.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return t;
}
