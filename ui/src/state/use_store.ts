// The page's subscription to a plain store (flows/store.ts): the component
// draws again after each change and reads the store's state as it is then.
import { useLayoutEffect, useReducer } from "preact/hooks";
import type { Store } from "../flows/store";

export function useStore<S>(store: Store<S>): S {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const drawn = store.getState();
  useLayoutEffect(() => {
    const stop = store.subscribe(() => redraw(0));
    // A change between the first drawing and the subscription is not missed.
    if (store.getState() !== drawn) redraw(0);
    return stop;
  }, [store]);
  return drawn;
}
