// The shell's script interface. The desktop shell injects its bridge into
// the top frame before any page script runs (window.__TOLVA_IPC__); these
// are the page's only ways to reach the native side. Commands resolve with
// their JSON result or reject with the bare error text.

export interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: EventMessage<T>) => void;
export type UnlistenFn = () => void;

interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: EventMessage<unknown>) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  callback(fn: (message: unknown) => void): number;
  dropCallback(id: number): void;
  /** The platform's name and own texts, fixed for the page's life. */
  platform?: unknown;
}

function bridge(): Bridge {
  const b = (globalThis as unknown as { __TOLVA_IPC__?: Bridge }).__TOLVA_IPC__;
  if (!b) throw "The application's command channel is not available";
  return b;
}

/** What the shell said of the platform; nothing without a bridge. */
export function platformRecord(): unknown {
  const b = (globalThis as unknown as { __TOLVA_IPC__?: Bridge }).__TOLVA_IPC__;
  return b?.platform;
}

/** Calls a command of the core ("start_scan") or of the shell ("plugin:app|version"). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await bridge().invoke(cmd, args)) as T;
}

/** Subscribes to a core event; resolves with the function that ends the subscription. */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const b = bridge();
  const id = await b.listen(event, handler as (event: EventMessage<unknown>) => void);
  return () => {
    void b.unlisten(event, id);
  };
}

/** A stream of messages from the shell to the page (download progress). */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = bridge().callback((m) => this.onmessage(m as T));
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

/** A native object the page holds by id until it closes it. */
export class Resource {
  readonly #rid: number;

  get rid(): number {
    return this.#rid;
  }

  constructor(rid: number) {
    this.#rid = rid;
  }

  async close(): Promise<void> {
    return invoke("plugin:resources|close", { rid: this.rid });
  }
}
