import { describe, expect, it } from "vitest";
import { fda_banner_shown, monitor_intro_shown } from "./notices";

describe("one-time prompts", () => {
  it.each<[boolean | null, boolean, boolean]>([
    [null, false, false],
    [true, false, false],
    [false, false, true],
    [false, true, false],
  ])("Full Disk Access %s, dismissed %s: shown %s", (access, dismissed, shown) => {
    expect(fda_banner_shown(access, dismissed)).toBe(shown);
  });

  it.each<[boolean, boolean, boolean]>([
    [false, false, true],
    [false, true, false],
    [true, false, false],
    [true, true, false],
  ])("intro answered %s, monitor on %s: shown %s", (answered, on, shown) => {
    expect(monitor_intro_shown(answered, on)).toBe(shown);
  });
});
