import { describe, expect, it, vi } from "vitest";
import { createPageStore, memoryStore, type KeyValueStore } from "./storage";

/** A store that refuses every write the way the engine does when a value is too large. */
function refusingStore(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: () => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    },
    removeItem: (k) => void data.delete(k),
  };
}

describe("the guarded writer", () => {
  it("logs a refused write and keeps the page running", () => {
    const log = vi.fn();
    const local = refusingStore({ tolvaSettings: '{"keepPaths":[]}' });
    const store = createPageStore(memoryStore(), local, log);
    expect(store.writeJson("tolvaSettings", { keepPaths: ["/a"] })).toBe(false);
    expect(log).toHaveBeenCalledWith("Could not store tolvaSettings:", expect.any(DOMException));
    // Other keys keep what they held.
    expect(local.data.get("tolvaSettings")).toBe('{"keepPaths":[]}');
  });

  it("removes stale results when new ones cannot be stored", () => {
    const session = refusingStore({ scanResults: '{"trash":{"size":1,"items":[]}}' });
    const store = createPageStore(session, memoryStore(), () => {});
    expect(store.write("scanResults", "x".repeat(100))).toBe(false);
    expect(session.data.has("scanResults")).toBe(false);
    expect(store.readJson("scanResults")).toBeUndefined();
  });

  it("writes each key to its own storage and removes on null", () => {
    const session = memoryStore();
    const local = memoryStore();
    const store = createPageStore(session, local);
    store.write("activeTab", "results");
    store.setFlag("tolvaTourSeen");
    expect(session.getItem("activeTab")).toBe("results");
    expect(local.getItem("activeTab")).toBeNull();
    expect(local.getItem("tolvaTourSeen")).toBe("1");
    store.write("activeTab", null);
    expect(session.getItem("activeTab")).toBeNull();
  });

  it("survives a storage whose every call throws", () => {
    const broken: KeyValueStore = {
      getItem: () => {
        throw new DOMException("blocked", "SecurityError");
      },
      setItem: () => {
        throw new DOMException("blocked", "SecurityError");
      },
      removeItem: () => {
        throw new DOMException("blocked", "SecurityError");
      },
    };
    const log = vi.fn();
    const store = createPageStore(broken, broken, log);
    expect(store.read("activeTab")).toBeNull();
    expect(store.readFlag("tolvaTourSeen")).toBe(false);
    expect(store.write("scanResults", "{}")).toBe(false);
    expect(store.write("scanResults", null)).toBe(false);
    expect(log).toHaveBeenCalledTimes(2);
  });
});

describe("reading", () => {
  it.each([
    ["1", true],
    ["true", false],
    ["1 ", false],
    ["", false],
    [null, false],
  ])("a flag holding %j counts as %s", (value, set) => {
    const local = memoryStore();
    if (value !== null) local.setItem("tolvaFdaNoticeDismissed", value);
    expect(createPageStore(memoryStore(), local).readFlag("tolvaFdaNoticeDismissed")).toBe(set);
  });

  it("gives undefined for text that is not JSON", () => {
    const session = memoryStore();
    session.setItem("selectedPaths", "[not json");
    expect(createPageStore(session, memoryStore()).readJson("selectedPaths")).toBeUndefined();
  });
});
