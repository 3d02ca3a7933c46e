// The page's import boundaries: only commands.ts reaches the bridge (also by
// the script module, which re-exports it) and the binding modules, which take
// it from bindings/bridge.ts; no module imports the script module back, so it
// ties no modules into an import circle; and the rules in model/ import
// nothing but each other, so they stay free of effects; the flows in flows/
// take values only from the rules and each other, so they run without drawing
// and reach the core only through the commands they are given. Tests are
// outside the rules (they load the bindings ahead of time, and ipc.test.ts
// tests the bridge itself).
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

/**
 * "file → target" for each value a flow (flows/) imports from outside model/
 * and flows/: a flow draws nothing and reaches the core only through the
 * commands it is given, so Preact, the components, the slices and the
 * commands module come in as types at most.
 */
function flow_faults(files: Record<string, string>): string[] {
  const faults: string[] = [];
  for (const [file, text] of Object.entries(files)) {
    if (isTest(file) || !file.startsWith("flows/")) continue;
    for (const m of text.matchAll(/\b(?:import|export)\s+(type\s+)?[^;]*?\bfrom\s*["']([^"']+)["']/g)) {
      const t = target(file, m[2]);
      if (!m[1] && !t.startsWith("model/") && !t.startsWith("flows/")) faults.push(`${file} → ${t}`);
    }
    for (const m of text.matchAll(/^\s*import\s*["']([^"']+)["']/gm)) faults.push(`${file} → ${target(file, m[1])}`);
    for (const m of text.matchAll(/\bimport\(\s*["']([^"']+)["']\s*\)/g)) faults.push(`${file} → ${target(file, m[1])}`);
  }
  return faults;
}

describe("the flows' boundary", () => {
  it("catches a value brought in from outside the rules and the flows, however it is written", () => {
    const cases: [Record<string, string>, string[]][] = [
      [{ "flows/clean.ts": 'import * as commands from "../commands";' }, ["flows/clean.ts → commands"]],
      [{ "flows/scan.ts": 'import {\n  useState,\n} from "preact/hooks";' }, ["flows/scan.ts → package:preact/hooks"]],
      [{ "flows/base.ts": 'export { notify } from "../state/base";' }, ["flows/base.ts → state/base"]],
      [{ "flows/base.ts": 'const m = await import("../commands");' }, ["flows/base.ts → commands"]],
      [{ "flows/base.ts": 'import "../styles/index.css";' }, ["flows/base.ts → styles/index"]],
      // Allowed: types from anywhere, values from the rules and the other flows, tests.
      [{ "flows/clean.ts": 'import type * as Commands from "../commands";\nimport type { Base } from "../state/base";' }, []],
      [{ "flows/clean.ts": 'import { clean_record } from "../model/clean";\nimport { createStore } from "./store";' }, []],
      [{ "flows/clean.test.ts": 'import * as commands from "../commands";' }, []],
      [{ "state/clean.ts": 'import * as commands from "../commands";' }, []],
    ];
    for (const [files, want] of cases) expect(flow_faults(files), Object.values(files)[0]).toEqual(want);
  });

  it("holds in the page's sources", () => {
    const files: Record<string, string> = {};
    for (const entry of readdirSync(join(__dirname, "flows"), { encoding: "utf8" })) {
      if (/\.tsx?$/.test(entry)) files[`flows/${entry}`] = readFileSync(join(__dirname, "flows", entry), "utf8");
    }
    expect(Object.keys(files)).toContain("flows/clean.ts");
    expect(flow_faults(files)).toEqual([]);
  });
});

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
