import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { cmakeDefault, readPageSettings } from "./page-settings";

describe("page build settings", () => {
  it("default to the cache defaults CMakeLists.txt sets", () => {
    expect(readPageSettings({})).toEqual({
      webHost: "https://tolva.example",
      supportEmail: "support@tolva.example",
    });
  });

  it("take the values CMake resolved when scripts/build names its file", () => {
    const dir = mkdtempSync(join(tmpdir(), "tolva-settings-"));
    const file = join(dir, "page-settings.json");
    writeFileSync(file, '{"webHost": "https://maker.example", "supportEmail": "help@maker.example"}\n');
    expect(readPageSettings({ TOLVA_PAGE_SETTINGS: file })).toEqual({
      webHost: "https://maker.example",
      supportEmail: "help@maker.example",
    });
  });

  it("refuse a CMake file without the setting rather than guess", () => {
    expect(cmakeDefault('set(TOLVA_WEB_HOST "https://a.example" CACHE STRING "x")', "TOLVA_WEB_HOST")).toBe(
      "https://a.example",
    );
    expect(() => cmakeDefault("# TOLVA_SUPPORT_EMAIL", "TOLVA_SUPPORT_EMAIL")).toThrow(/no cache default/);
  });
});
