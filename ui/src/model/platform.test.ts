import { describe, expect, it } from "vitest";
import linux from "../test/platform-linux.json";
import macos from "../test/platform-macos.json";
import { CategoryTable, category_description } from "./categories";
import { code_parts, platform_info, type PlatformInfo } from "./platform";
import { volume_rows } from "./scan";
import { tour_steps } from "./tour";
import type { VolumeInfo } from "./types";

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

// The words of one system on the screens that show them: the disk picker,
// the tour and the dashboard's tooltips, in each platform's form.
describe("each platform's words on the picker, the tour and the dashboard", () => {
  const MACOS_ONLY = /macOS|\bMac\b|Finder|[Ss]tartup disk|installer apps|menu bar|\bDock\b/;
  const disks: VolumeInfo[] = [
    { path: "/", name: "Computer", isStartup: true, isExternal: false, total: 1, free: 1, selected: true },
    { path: "/media/ann/Stick", name: "Stick", isStartup: false, isExternal: true, total: 1, free: 1, selected: false },
  ];
  const shown = (p: PlatformInfo) => [
    p.texts.volumePickerNote,
    ...volume_rows(disks, new Set(), p.texts.systemDiskMeta).map((r) => r.meta),
    ...tour_steps(p.texts).flatMap((s) => [s.title, ...(s.list ?? []), ...s.body]),
    ...CategoryTable.filter((c) => c.key !== "snapshots").map((c) => category_description(c, p.texts)),
  ];

  it("macOS keeps its own forms", () => {
    const p = platform_info(macos);
    expect(tour_steps(p.texts)[2].body).toEqual([
      "Free space right now. After a scan this shows how much is safe to clean, and the coloured bar shows which categories it comes from.",
      "On a Mac, a second line can show space macOS frees by itself when it needs room.",
    ]);
    expect(volume_rows(disks, new Set(), p.texts.systemDiskMeta)[0].meta).toBe("Startup disk — always scanned");
    for (const c of CategoryTable) expect(category_description(c, p.texts)).toBe(c.description);
  });

  it.each<[string, unknown, string[]]>([
    ["linux", linux, ["System disk — always scanned", "this computer"]],
    ["macos", macos, ["Startup disk — always scanned", "this Mac"]],
  ])("%s: every step and tooltip has its text", (_name, raw, words) => {
    const texts = shown(platform_info(raw));
    expect(texts.every((t) => t !== "")).toBe(true);
    for (const w of words) expect(texts.some((t) => t.includes(w))).toBe(true);
  });

  it("Linux names nothing of macOS, and its tour step on the meter says only what the meter shows here", () => {
    const p = platform_info(linux);
    expect(shown(p).filter((t) => MACOS_ONLY.test(t))).toEqual([]);
    expect(tour_steps(p.texts)[2].body).toEqual([
      "Free space right now. After a scan this shows how much is safe to clean, and the coloured bar shows which categories it comes from.",
    ]);
    expect(tour_steps(p.texts)).toHaveLength(9);
  });
});
