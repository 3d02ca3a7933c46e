// A plain store: one state record, changed only through `set`, its listeners
// told after each change. No Preact and no DOM, so a flow kept in one runs,
// and is tested, without drawing; the page's hook only subscribes to it.

export interface Store<S> {
  getState(): S;
  /** Replaces the state with `change(state)`; listeners run when the record changed. */
  set(change: (s: S) => S): void;
  /** Returns the function that ends the subscription. */
  subscribe(listener: () => void): () => void;
}

export function createStore<S>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    set(change) {
      const next = change(state);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
