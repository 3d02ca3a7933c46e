import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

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

// [property, dark, light]; light null where the light set keeps the dark value.
const properties: [string, string, string | null][] = [
  ["--font-sans", '"Outfit", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif', null],
  ["--bg-primary", "#0a0a0c", "#fbfbfd"],
  ["--bg-secondary", "#121216", "#f4f5f8"],
  ["--bg-panel", "#16161cb3", "#fff9"],
  ["--border-color", "#ffffff14", "#00000012"],
  ["--border-color-hover", "#ffffff26", "#0000001f"],
  ["--text-primary", "#fff", "#1d1d1f"],
  ["--text-secondary", "#9da0a6", "#515154"],
  ["--text-dimmed", "#7d8189", "#86868b"],
  ["--color-blue", "#3b82f6", "#06c"],
  ["--color-purple", "#8b5cf6", "#863cf6"],
  ["--color-pink", "#ec4899", "#d1226e"],
  ["--color-cyan", "#06b6d4", "#007aff"],
  ["--color-emerald", "#10b981", "#108548"],
  ["--accent", "var(--color-emerald)", null],
  ["--color-amber", "#f59e0b", "#b25e00"],
  ["--color-red", "#ef4444", "#d12229"],
  ["--color-orange", "#f97316", "#ea580c"],
  ["--color-sky", "#38bdf8", "#0284c7"],
  ["--color-rose", "#f43f5e", "#be123c"],
  ["--color-teal", "#14b8a6", "#0d9488"],
  ["--color-violet", "#a855f7", "#7c3aed"],
  ["--color-yellow", "#eab308", "#a16207"],
  ["--color-lime", "#84cc16", "#4d7c0f"],
  ["--color-indigo", "#6366f1", "#4f46e5"],
  ["--color-fuchsia", "#d946ef", "#a21caf"],
  ["--color-coral", "#fb8a6a", "#c2462a"],
  ["--color-sand", "#d2b07a", "#8a6a2f"],
  ["--color-slate", "#94a3b8", "#475569"],
  ["--gradient-smart", "linear-gradient(135deg, #10b981, #059669)", "linear-gradient(135deg, #108548, #0d6e3a)"],
  ["--storage-bar-free", "#ffffff24", "#0000001a"],
  ["--shadow-md", "0 8px 24px #0006", "0 8px 24px #00000014"],
  ["--shadow-lg", "0 16px 48px #0009", "0 16px 48px #0000001f"],
  [
    "--app-bg",
    "radial-gradient(circle at 50% 50%, #171520 0%, #08080a 100%)",
    "radial-gradient(circle at 50% 50%, #f4f5fa 0%, #e3e6eb 100%)",
  ],
  ["--sidebar-bg", "#121216cc", "#ffffff73"],
  ["--panel-header-bg", "#0a0a0c33", "#ffffff40"],
  ["--glass-tint", "#ffffff0a", "#00000008"],
  ["--glass-tint-hover", "#ffffff12", "#0000000f"],
  ["--scrollbar-thumb", "#ffffff1a", "#0000001f"],
  ["--scrollbar-thumb-hover", "#ffffff40", "#00000040"],
  ["--card-header-bg", "#ffffff08", "#00000005"],
  ["--card-header-border", "#ffffff0d", "#0000000a"],
  ["--radar-circle-border", "#8b5cf626", "#863cf626"],
  [
    "--radar-scanner-bg",
    "conic-gradient(from 0deg, #8b5cf626 0deg, transparent 90deg, transparent 360deg)",
    "conic-gradient(from 0deg, #863cf61f 0deg, transparent 90deg, transparent 360deg)",
  ],
  ["--list-item-bg", "#ffffff05", "#fff6"],
  ["--list-item-bg-hover", "#ffffff08", "#fff9"],
  ["--list-item-icon-bg", "#ffffff0a", "#00000008"],
  ["--results-footer-bg", "#121216b3", "#fff9"],
  ["--modal-overlay-bg", "#000000a6", "#00000059"],
  ["--modal-bg", "#16161cf2", "#ffffffe6"],
  ["--modal-bg-solid", "#16161c", "#fff"],
  ["--notice-bg-solid", "#141416", "#f3f3f5"],
  ["--modal-border", "#ffffff26", "#0000001a"],
  ["--slider-bg", "#ffffff14", "#00000014"],
];

describe("theme property sets", () => {
  const theme = sheet("theme.css");
  const dark = block(theme, ':root,\n[data-theme="dark"]');
  const light = block(theme, '[data-theme="light"]');

  it("hold every property with its exact value in both looks", () => {
    expect(Object.fromEntries(dark)).toEqual(Object.fromEntries(properties.map(([n, d]) => [n, d])));
    expect(Object.fromEntries(light)).toEqual(
      Object.fromEntries(properties.filter(([, , l]) => l !== null).map(([n, , l]) => [n, l])),
    );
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

  it("key on the attribute alone, with no colour-scheme query of its own", () => {
    for (const { name, text } of all) expect(text, name).not.toMatch(/prefers-color-scheme/);
  });
});

describe("category dots", () => {
  const dots: [string, string][] = [
    ["system-junk", "cyan"],
    ["developer", "purple"],
    ["ai-junk", "pink"],
    ["app-junk", "teal"],
    ["trash", "amber"],
    ["leftovers", "rose"],
    ["startup-items", "fuchsia"],
    ["projects", "orange"],
    ["downloads", "blue"],
    ["vm-images", "violet"],
    ["orphaned-caches", "red"],
    ["toolchains", "yellow"],
    ["build-artifacts", "lime"],
    ["git-refs", "indigo"],
    ["large-files", "emerald"],
    ["agent-history", "coral"],
    ["apple-devices", "sand"],
    ["duplicates", "slate"],
    ["snapshots", "sky"],
  ];
  const results = sheet("results.css");

  it("colour each of the 19 dot classes from its colour property", () => {
    const found = [...results.matchAll(/^\.results-sidebar-dot\.([\w-]+) \{\n  background: var\(--color-(\w+)\);/gm)];
    expect(found.map((m) => [m[1], m[2]])).toEqual(dots);
  });
});

describe("motion", () => {
  const motion = sheet("motion.css");
  const reduced = motion.slice(motion.indexOf("@media (prefers-reduced-motion: reduce)"));

  it("defines every animation the regions use", () => {
    const used = new Set<string>();
    for (const { text } of all)
      for (const m of text.matchAll(/animation:\s*([\w-]+)\s/g)) if (m[1] !== "none") used.add(m[1]);
    const defined = new Set([...motion.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]));
    expect([...used].filter((n) => !defined.has(n))).toEqual([]);
    expect([...defined].sort()).toEqual(
      [
        "pulseRadar", "spinConic", "shimmer", "spin", "scaleUp", "successPop", "gainGrow", "fadeIn",
        "sheetIn", "notice-in", "explorerSpin", "explorerSweep", "prescanPulse", "purgeable-in",
      ].sort(),
    );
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
