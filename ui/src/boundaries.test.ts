// The page's import boundaries: only commands.ts reaches the bridge (also by
// the script module, which re-exports it) and the binding modules, which take
// it from bindings/bridge.ts; no module imports the script module back, so it
// ties no modules into an import circle; and the rules in model/ import
// nothing but each other, so they stay free of effects. Tests are outside both rules (they load the bindings ahead of
// time, and ipc.test.ts tests the bridge itself).
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize } from "node:path";
import { describe, expect, it } from "vitest";

/** Every module specifier of a source text: imports, re-exports and lazy imports. */
function specifiers(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/\bfrom\s*["']([^"']+)["']/g)) out.push(m[1]);
  for (const m of text.matchAll(/^\s*import\s*["']([^"']+)["']/gm)) out.push(m[1]);
  for (const m of text.matchAll(/\bimport\(\s*["']([^"']+)["']\s*\)/g)) out.push(m[1]);
  return out;
}

/**
 * A specifier as a path under src/ without its extension (a ".js" one names
 * the ".ts" module too); packages keep their bare name.
 */
function target(file: string, specifier: string): string {
  if (!specifier.startsWith(".")) return `package:${specifier}`;
  return normalize(join(dirname(file), specifier)).replace(/\.([jt]sx?|css)$/, "");
}

const isTest = (file: string) => /\.test\.tsx?$/.test(file) || file.startsWith("test/");
// The script module re-exports the bridge, so importing it reaches the bridge too.
const isBridge = (t: string) => t === "ipc" || t === "main" || t.startsWith("bindings/");

/** "file → target" for each import that crosses a boundary; `files` maps paths under src/ to their text. */
function boundary_faults(files: Record<string, string>): string[] {
  const faults: string[] = [];
  for (const [file, text] of Object.entries(files)) {
    if (isTest(file)) continue;
    for (const specifier of specifiers(text)) {
      const t = target(file, specifier);
      // The script module re-exports the bridge from the module the bindings take it from.
      const bridgeAllowed =
        t !== "main" && (file === "commands.ts" || (file === "main.tsx" && t === "bindings/bridge") || file.startsWith("bindings/"));
      if (isBridge(t) && !bridgeAllowed) faults.push(`${file} → ${t}`);
      if (file.startsWith("model/") && !t.startsWith("model/")) faults.push(`${file} → ${t}`);
    }
  }
  return faults;
}

describe("import boundaries", () => {
  it("catch an import across them however it is written", () => {
    const cases: [Record<string, string>, string[]][] = [
      [{ "state/scan.ts": 'import { invoke } from "../ipc";' }, ["state/scan.ts → ipc"]],
      [{ "screens/settings/index.tsx": 'const m = await import("../../bindings/opener");' }, [
        "screens/settings/index.tsx → bindings/opener",
      ]],
      [{ "state/app.tsx": 'export { listen } from "../ipc";' }, ["state/app.tsx → ipc"]],
      [{ "model/clean.ts": 'import {\n  cleanFiles,\n} from "../commands";' }, ["model/clean.ts → commands"]],
      [{ "model/format.ts": 'import "../styles/index.css";' }, ["model/format.ts → styles/index"]],
      [{ "model/meter.ts": "import { useState } from 'preact/hooks';" }, ["model/meter.ts → package:preact/hooks"]],
      [{ "model/history.ts": 'import type { Latest } from "../state/app";' }, ["model/history.ts → state/app"]],
      // The script module re-exports the bridge: reaching it there is reaching the bridge.
      [{ "screens/dashboard/index.tsx": 'import { invoke } from "../../main";' }, ["screens/dashboard/index.tsx → main"]],
      [{ "state/app.tsx": 'const { listen } = await import("../main");' }, ["state/app.tsx → main"]],
      [{ "state/scan.ts": 'import { invoke } from "../ipc.js";' }, ["state/scan.ts → ipc"]],
      // Nothing imports the script module back, not even the modules that may reach the bridge.
      [{ "bindings/app.ts": 'import { invoke } from "../main";' }, ["bindings/app.ts → main"]],
      [{ "commands.ts": 'const { invoke } = await import("./main.tsx");' }, ["commands.ts → main"]],
      [{ "main.tsx": 'export { Channel, invoke } from "./ipc";' }, ["main.tsx → ipc"]],
      // Allowed: the one way to the core, the script module's re-export, rules among rules, tests.
      [{ "commands.ts": 'import { invoke } from "./ipc";\nawait import("./bindings/app");' }, []],
      [{ "main.tsx": 'export { Channel, invoke } from "./bindings/bridge";' }, []],
      [{ "bindings/app.ts": 'import { invoke } from "./bridge";' }, []],
      [{ "bindings/bridge.ts": 'export { Channel, invoke } from "../ipc";' }, []],
      [{ "model/clean.ts": 'import { formatBytes } from "./format";\nimport type { Goal } from "./categories";' }, []],
      [{ "model/clean.test.ts": 'import { installFakeCommands } from "../test/fakeCommands";' }, []],
      [{ "test/page.tsx": 'await import("../bindings/app");' }, []],
    ];
    for (const [files, want] of cases) expect(boundary_faults(files), Object.keys(files)[0]).toEqual(want);
  });

  it("hold in the page's sources", () => {
    const src = __dirname;
    const files: Record<string, string> = {};
    for (const entry of readdirSync(src, { recursive: true, encoding: "utf8" })) {
      if (/\.tsx?$/.test(entry)) files[entry] = readFileSync(join(src, entry), "utf8");
    }
    expect(Object.keys(files)).toContain("model/clean.ts");
    expect(boundary_faults(files)).toEqual([]);
  });
});
