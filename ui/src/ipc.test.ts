import { beforeEach, describe, expect, it } from "vitest";
import { Channel, invoke, listen } from "./ipc";

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

let calls: Call[];
let handlers: Map<number, (e: unknown) => void>;

beforeEach(() => {
  calls = [];
  handlers = new Map();
  let next = 1;
  (globalThis as Record<string, unknown>).__TOLVA_IPC__ = {
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      if (cmd === "fails") throw "the error text";
      return { echoed: cmd };
    },
    listen: async (event: string, handler: (e: unknown) => void) => {
      const id = next++;
      handlers.set(id, handler);
      calls.push({ cmd: "plugin:event|listen", args: { event, handler: id } });
      return id;
    },
    unlisten: async (event: string, id: number) => {
      handlers.delete(id);
      calls.push({ cmd: "plugin:event|unlisten", args: { event, eventId: id } });
    },
    callback: () => next++,
    dropCallback: () => {},
  };
});

describe("invoke", () => {
  it("resolves with the result and rejects with the bare error text", async () => {
    await expect(invoke("get_disk_status")).resolves.toEqual({ echoed: "get_disk_status" });
    expect(calls[0]).toEqual({ cmd: "get_disk_status", args: {} });
    await expect(invoke("fails", { a: 1 })).rejects.toBe("the error text");
  });

  it("rejects when the shell's bridge is missing", async () => {
    delete (globalThis as Record<string, unknown>).__TOLVA_IPC__;
    await expect(invoke("x")).rejects.toMatch(/not available/);
  });
});

describe("listen", () => {
  it("delivers events until the subscription ends", async () => {
    const got: unknown[] = [];
    const stop = await listen<string>("scan-status", (e) => got.push(e.payload));
    const [id, handler] = [...handlers.entries()][0];
    handler({ event: "scan-status", id, payload: "Scanning Trash Bins..." });
    stop();
    expect(got).toEqual(["Scanning Trash Bins..."]);
    expect(handlers.size).toBe(0);
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });
});

describe("bindings", () => {
  it("call the shell operations the permission table admits", async () => {
    const { getVersion } = await import("./bindings/app");
    const autostart = await import("./bindings/autostart");
    const { openUrl } = await import("./bindings/opener");
    await getVersion();
    await autostart.isEnabled();
    await autostart.enable();
    await autostart.disable();
    await openUrl("https://tolva.example/");
    expect(calls.map((c) => c.cmd)).toEqual([
      "plugin:app|version",
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|disable",
      "plugin:opener|open_url",
    ]);
    expect(calls[4].args).toEqual({ url: "https://tolva.example/", with: undefined });
  });

  it("passes a channel by its id", () => {
    const c = new Channel();
    expect(JSON.stringify({ onEvent: c })).toBe(`{"onEvent":"__CHANNEL__:${c.id}"}`);
  });
});
