import { describe, expect, it } from "vitest";
import { defaultSettings, settingsFromStored } from "./settings";

describe("settings from storage", () => {
  it.each<[string, unknown, Record<string, unknown>]>([
    ["nothing stored", undefined, {}],
    ["not an object", "keepPaths", {}],
    ["a list", [1, 2], {}],
    ["null", null, {}],
    ["only a keep list", { keepPaths: ["/Users/me/keep"] }, { keepPaths: ["/Users/me/keep"] }],
    [
      "every field of the wrong type",
      { skipNodeModules: "no", ignoreSystemWriteFailures: 0, scanSnapshots: "true", keepPaths: "/Users/me" },
      {},
    ],
    ["a keep list holding a non-text", { keepPaths: ["/a", 3, null, "/b"] }, { keepPaths: ["/a", "/b"] }],
    ["only a stored true turns snapshots on", { scanSnapshots: 1 }, {}],
    [
      "stored booleans override",
      { skipNodeModules: false, ignoreSystemWriteFailures: false, scanSnapshots: true },
      { skipNodeModules: false, ignoreSystemWriteFailures: false, scanSnapshots: true },
    ],
  ])("%s", (_, stored, changed) => {
    const s = settingsFromStored(stored);
    expect({
      skipNodeModules: s.skipNodeModules,
      ignoreSystemWriteFailures: s.ignoreSystemWriteFailures,
      scanSnapshots: s.scanSnapshots,
      keepPaths: s.keepPaths,
    }).toEqual({ ...defaultSettings, ...changed });
  });

  it("keeps fields it does not know, to write them back", () => {
    const s = settingsFromStored({ keepPaths: [], futureOption: { a: 1 }, skipNodeModules: "x" });
    expect(s.futureOption).toEqual({ a: 1 });
    expect(JSON.parse(JSON.stringify(s))).toEqual({
      keepPaths: [],
      futureOption: { a: 1 },
      skipNodeModules: true,
      ignoreSystemWriteFailures: true,
      scanSnapshots: false,
    });
  });

  it("never hands out the shared default list", () => {
    const a = settingsFromStored(undefined);
    a.keepPaths.push("/x");
    expect(settingsFromStored(undefined).keepPaths).toEqual([]);
    expect(defaultSettings.keepPaths).toEqual([]);
  });
});
