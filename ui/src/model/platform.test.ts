import { describe, expect, it } from "vitest";
import linux from "../test/platform-linux.json";
import macos from "../test/platform-macos.json";
import { code_parts, platform_info } from "./platform";

describe("platform_info", () => {
  it("reads the core's record as it is", () => {
    expect(platform_info(linux)).toEqual(linux);
    expect(platform_info(macos)).toEqual(macos);
  });

  it.each([
    ["nothing", undefined],
    ["not a record", "linux"],
    ["wrong types", { platform: 1, system: null, home: [], hasFullDiskAccessSetting: "yes", texts: { monitorDesc: 3 } }],
  ])("%s reads as empty, never as some system", (_name, raw) => {
    const p = platform_info(raw);
    expect(p.platform).toBe("");
    expect(p.system).toBe("");
    expect(p.hasFullDiskAccessSetting).toBe(false);
    expect(p.hasLocalSnapshots).toBe(false);
    expect(Object.values(p.texts).every((t) => t === "")).toBe(true);
    expect(Object.keys(p.texts).sort()).toEqual(Object.keys(linux.texts).sort());
  });
});

describe("code_parts", () => {
  it.each([
    ["plain", "no code", "/h", [{ text: "no code", code: false }]],
    [
      "macOS line",
      "folder (e.g. `/Users/username`), `/Library/Logs`, and drives",
      "/h",
      [
        { text: "folder (e.g. ", code: false },
        { text: "/Users/username", code: true },
        { text: "), ", code: false },
        { text: "/Library/Logs", code: true },
        { text: ", and drives", code: false },
      ],
    ],
    [
      "the home put in after the cut",
      "folder (`{home}`) only",
      "/home/a`b",
      [
        { text: "folder (", code: false },
        { text: "/home/a`b", code: true },
        { text: ") only", code: false },
      ],
    ],
  ])("%s", (_name, line, home, parts) => {
    expect(code_parts(line, home)).toEqual(parts);
  });
});
