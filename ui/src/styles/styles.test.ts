import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { CategoryTable } from "../model/categories";

const dir = __dirname;
const sheet = (name: string) => readFileSync(join(dir, name), "utf8");
const all = readdirSync(dir)
  .filter((f) => f.endsWith(".css"))
  .map((f) => ({ name: f, text: sheet(f) }));

/** The declarations of the first rule whose selector list is exactly `selector`. */
function block(text: string, selector: string): Map<string, string> {
  const at = text.indexOf(`${selector} {`);
  if (at < 0) throw new Error(`no rule ${selector}`);
  const body = text.slice(text.indexOf("{", at) + 1, text.indexOf("\n}", at));
  const out = new Map<string, string>();
  for (const m of body.matchAll(/^\s*(--[\w-]+):\s*(.+?);\s*$/gm)) out.set(m[1], m[2]);
  return out;
}

/** Every stylesheet variable named in `text`, and whether it is named with a fallback. */
function uses(text: string): { name: string; fallback: boolean }[] {
  return [...text.matchAll(/var\((--[\w-]+)\s*([,)])/g)].map((m) => ({ name: m[1], fallback: m[2] === "," }));
}

/** The page's script sources (not its tests), which name variables and animations in inline styles. */
const scripts = readdirSync(join(dir, ".."), { recursive: true, encoding: "utf8" })
  .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f) && !f.startsWith("test/"))
  .map((f) => ({ name: f, text: readFileSync(join(dir, "..", f), "utf8") }));

describe("theme property sets", () => {
  const theme = sheet("theme.css");
  const dark = block(theme, ':root,\n[data-theme="dark"]');
  const light = block(theme, '[data-theme="light"]');

  it("give the light look a value for each colour of the dark one, and no property of its own", () => {
    const colour = (value: string) => /#[0-9a-f]{3,8}\b/i.test(value);
    expect(dark.size).toBeGreaterThan(40);
    expect([...light.keys()].filter((n) => !dark.has(n))).toEqual([]);
    // What holds no colour of its own (the font, the accent's reference) follows the dark set.
    expect([...dark].filter(([n, v]) => colour(v) !== light.has(n)).map(([n]) => n)).toEqual([]);
  });

  it("fill the surfaces that lie over text opaquely, in both looks: a webview may draw no blur behind them", () => {
    const fill = (file: string, selector: string) => {
      const text = sheet(file);
      const at = text.indexOf(`${selector} {`);
      const body = text.slice(text.indexOf("{", at) + 1, text.indexOf("\n}", at));
      return body.match(/^\s*background:\s*var\((--[\w-]+)\);/m)?.[1];
    };
    const opaque = /^#([0-9a-f]{3}|[0-9a-f]{6})$/;
    for (const [file, selector] of [["dialogs.css", ".clean-confirm-modal"], ["tour.css", ".tour-card"], ["frame.css", ".app-notice,\n.update-pill"]]) {
      const property = fill(file, selector);
      expect(property, selector).toBeDefined();
      expect(dark.get(property!), selector).toMatch(opaque);
      expect(light.get(property!) ?? dark.get(property!), selector).toMatch(opaque);
    }
  });

  it("let the light accent follow the light emerald", () => {
    expect(light.has("--accent")).toBe(false);
    expect(dark.get("--accent")).toBe("var(--color-emerald)");
    expect(light.get("--color-emerald")).toBe("#108548");
  });

  it("define every variable the sheets and the page name without a fallback", () => {
    const defined = new Set(all.flatMap(({ text }) => [...text.matchAll(/^\s*(--[\w-]+):/gm)].map((m) => m[1])));
    const missing = [...all, ...scripts].flatMap(({ name, text }) =>
      uses(text)
        .filter((u) => !u.fallback && !defined.has(u.name))
        .map((u) => `${name}: ${u.name}`),
    );
    expect(missing).toEqual([]);
  });

  it("key on the attribute alone, with no colour-scheme query of its own", () => {
    for (const { name, text } of all) expect(text, name).not.toMatch(/prefers-color-scheme/);
  });
});

describe("category dots", () => {
  const results = sheet("results.css");

  it("colour each category's dot class with the category's own colour, and no other class", () => {
    const found = [...results.matchAll(/^\.results-sidebar-dot\.([\w-]+) \{\n  background: (var\(--[\w-]+\));/gm)];
    expect(found.map((m) => [m[1], m[2]])).toEqual(CategoryTable.map((c) => [c.dot, c.color]));
  });
});

describe("motion", () => {
  const motion = sheet("motion.css");
  const reduced = motion.slice(motion.indexOf("@media (prefers-reduced-motion: reduce)"));

  it("defines every animation the regions use, and only those", () => {
    const used = new Set<string>();
    for (const { text } of [...all, ...scripts])
      for (const m of text.matchAll(/animation(?:-name)?:\s*"?([\w-]+)[\s;"]/g)) if (m[1] !== "none") used.add(m[1]);
    const defined = new Set([...motion.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]));
    expect(defined.size).toBeGreaterThan(10);
    expect([...used].filter((n) => !defined.has(n))).toEqual([]);
    expect([...defined].filter((n) => !used.has(n))).toEqual([]);
  });

  it("stills what reduced motion asks for and leaves the rest moving", () => {
    expect(reduced).toMatch(/\.modal-overlay \{\n\s+animation: none;/);
    expect(reduced).toMatch(/\.clean-confirm-modal \{\n\s+animation: fadeIn 0\.12s ease-out/);
    expect(reduced).toMatch(/\.explorer-spinner,\n\s+\.prescan-pulse \{\n\s+animation: none;/);
    expect(reduced).toMatch(/\.explorer-working-sweep \{\n\s+width: 100%;\n\s+opacity: 0\.5;\n\s+animation: none;/);
    expect(reduced).toMatch(/\.success-icon-container,\n\s+\.success-disk-gain \{\n\s+animation: none;/);
    expect(reduced).toMatch(/\.scan-progress-bar-fill \{\n\s+transition: none;/);
    expect(reduced).toMatch(/button:not\(:disabled\):active,[^{]+\{\n\s+transform: none;/);
    for (const kept of ["radar", "shimmer", "cleaning-circle", "success-layout", "app-notice"])
      expect(reduced).not.toContain(kept);
  });

  it("moves the popover and the tour only when motion is allowed", () => {
    const allowed = motion.slice(
      motion.indexOf("@media (prefers-reduced-motion: no-preference)"),
      motion.indexOf("@media (prefers-reduced-motion: reduce)"),
    );
    expect(allowed).toContain("purgeable-in");
    expect(allowed).toContain(".tour-spotlight");
    expect(allowed).toContain(".tour-card");
    const outside = all.map((s) => s.text).join("\n").replace(allowed, "");
    expect(outside).not.toMatch(/animation:\s*purgeable-in/);
    expect(sheet("tour.css")).not.toMatch(/transition/);
  });
});

describe("fonts", () => {
  const fonts = sheet("fonts.css");

  it("come from the bundled latin woff2 files only", () => {
    const sources = [...fonts.matchAll(/src: (.+);/g)].map((m) => m[1]);
    expect(sources).toHaveLength(6);
    for (const s of sources) expect(s).toMatch(/^url\("@fontsource\/[\w/-]+-latin-\d00-normal\.woff2"\) format\("woff2"\)$/);
    const weights = [...fonts.matchAll(/font-family: "Outfit";[^}]*font-weight: (\d+)/g)].map((m) => m[1]);
    expect(weights).toEqual(["300", "400", "500", "600", "700"]);
    expect(fonts).toContain('font-family: "JetBrains Mono"');
  });

  it("are never asked of another origin", () => {
    for (const { name, text } of all) {
      expect(text, name).not.toMatch(/@import\s+(url\()?["']?(https?:)?\/\//);
      expect(text, name).not.toMatch(/url\(\s*["']?(https?:)?\/\//);
    }
  });
});
