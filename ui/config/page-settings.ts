// Build settings the page shares with the core: the maker's web host and the
// support mail address. CMake holds them (CMakeLists.txt). scripts/build
// configures CMake first and names the file it writes in TOLVA_PAGE_SETTINGS;
// a plain `npm run build` reads the defaults out of CMakeLists.txt itself, so
// there is no second copy of the values to drift.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export interface PageSettings {
  webHost: string;
  supportEmail: string;
}

const cmakeNames: Record<keyof PageSettings, string> = {
  webHost: "TOLVA_WEB_HOST",
  supportEmail: "TOLVA_SUPPORT_EMAIL",
};

/** The value of `set(NAME "value" CACHE ...)` in a CMake file's text. */
export function cmakeDefault(text: string, name: string): string {
  const m = new RegExp(`^set\\(${name}\\s+"([^"]*)"\\s+CACHE\\b`, "m").exec(text);
  if (!m) throw new Error(`CMakeLists.txt sets no cache default for ${name}`);
  return m[1];
}

export function readPageSettings(
  env: Record<string, string | undefined> = process.env,
  cmakeLists = resolve(__dirname, "../../CMakeLists.txt"),
): PageSettings {
  const file = env.TOLVA_PAGE_SETTINGS;
  if (file) {
    const s = JSON.parse(readFileSync(file, "utf8")) as Partial<PageSettings>;
    if (typeof s.webHost !== "string" || typeof s.supportEmail !== "string")
      throw new Error(`${file} lacks webHost or supportEmail`);
    return { webHost: s.webHost, supportEmail: s.supportEmail };
  }
  const text = readFileSync(cmakeLists, "utf8");
  return {
    webHost: cmakeDefault(text, cmakeNames.webHost),
    supportEmail: cmakeDefault(text, cmakeNames.supportEmail),
  };
}

/** The build-time constants the page's source reads (src/config.ts), for every config that builds it. */
export function pageDefines(settings: PageSettings = readPageSettings()): Record<string, string> {
  return {
    __TOLVA_WEB_HOST__: JSON.stringify(settings.webHost),
    __TOLVA_SUPPORT_EMAIL__: JSON.stringify(settings.supportEmail),
  };
}
