// @vitest-environment happy-dom
// Keyboard focus: every control the page draws shows a focus mark at least
// 2px deep, in a colour that stands 3:1 apart from every surface a control
// sits on, in both looks. The controls are those of the real page on each of
// its screens and dialogs; the sheet's rules are applied to each one as the
// cascade would, for its focused state.
import { describe, expect, it } from "vitest";
import { pageTests } from "../test/page";
import { visit_screens } from "../test/screens";
import { matches, rules, style_of } from "../test/sheet";

const t = pageTests();

const px = (v: string | undefined) => Number(/(\d+(?:\.\d+)?)px/.exec(v ?? "")?.[1] ?? 0);

/** How deep the focus mark drawn on `el` is, in px: a solid accent outline, or an accent border doubled by an accent ring. */
function mark_depth(el: Element): number {
  const s = style_of(el, ["outline", "border", "border-color", "box-shadow"], true);
  const outline = s.get("outline") ?? "";
  if (/solid/.test(outline) && outline.includes("var(--accent)")) return px(outline);
  if (s.get("border-color") === "var(--accent)") {
    const ring = /^0 0 0 (\d+)px var\(--accent\)$/.exec(s.get("box-shadow") ?? "");
    return px(s.get("border")) + (ring ? Number(ring[1]) : 0);
  }
  return 0;
}

const FOCUS_AT = /:focus(-visible)?(?![\w-])/;

/** The mark's depth for a control: on itself while it shows, else on the part its focus rule names for it ("+ .x", "~ .x"). */
function focus_depth(el: Element): number {
  if (style_of(el, ["opacity"], true).get("opacity") !== "0") return mark_depth(el);
  let best = 0;
  for (const r of rules) {
    for (const sel of r.selectors) {
      const m = FOCUS_AT.exec(sel);
      if (!m) continue;
      const before = sel.slice(0, m.index);
      const after = sel.slice(m.index + m[0].length).trim();
      if (!before || !"+~".includes(after[0] ?? "x") || !matches(el, before)) continue;
      const rest = after.slice(1).trim();
      const stand_ins = after[0] === "+" ? [el.nextElementSibling] : [...(el.parentElement?.children ?? [])];
      for (const other of stand_ins) if (other && other !== el && matches(other, rest)) best = Math.max(best, mark_depth(other));
    }
  }
  return best;
}

const FOCUSABLE = "button:not(:disabled), input:not(:disabled), select, textarea, a[href], summary, [tabindex]:not([tabindex='-1'])";

function name_of(el: Element): string {
  const label = el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 30) ?? "";
  return `<${el.tagName.toLowerCase()} class="${el.getAttribute("class") ?? ""}"> ${label}`;
}

describe("keyboard focus", () => {
  it("shows on every control of every screen and dialog", async () => {
    const unmarked: string[] = [];
    await visit_screens(t.fake, (where) => {
      const controls = [...document.querySelectorAll(FOCUSABLE)];
      expect(controls.length, where).toBeGreaterThan(0);
      for (const el of controls) if (focus_depth(el) < 2) unmarked.push(`${where}: ${name_of(el)}`);
    });
    expect([...new Set(unmarked)]).toEqual([]);
  });
});

// --- the mark's colour against the surfaces ---

type Rgba = [number, number, number, number];

function rgba(hex: string): Rgba {
  let h = hex.slice(1);
  if (h.length <= 4) h = [...h].map((c) => c + c).join("");
  const n = (i: number) => parseInt(h.slice(i, i + 2), 16);
  return [n(0), n(2), n(4), h.length === 8 ? n(6) / 255 : 1];
}

const over = (top: Rgba, below: Rgba): Rgba => [...[0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])), 1] as Rgba;

function luminance([r, g, b]: Rgba): number {
  const c = (v: number) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
}

function contrast(a: Rgba, b: Rgba): number {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

describe("the focus mark's colour", () => {
  const theme = (sel: string) => new Map(rules.filter((r) => r.selectors.includes(sel)).flatMap((r) => [...r.decls]));
  const dark = theme(":root");
  const light = new Map([...dark, ...theme('[data-theme="light"]')]);

  // What lies under a control: the page, its panels, rows and footers, the dialogs, the notice.
  const OPAQUE = ["--bg-primary", "--bg-secondary", "--modal-bg-solid", "--notice-bg-solid"];
  const TINTS = ["--bg-panel", "--sidebar-bg", "--panel-header-bg", "--results-footer-bg", "--list-item-bg", "--list-item-bg-hover",
    "--glass-tint", "--glass-tint-hover", "--card-header-bg"];

  it.each([["dark", dark], ["light", light]] as const)("stands 3:1 apart from every surface in the %s look", (_, props) => {
    const resolve = (v: string): string => {
      const m = /^var\((--[\w-]+)\)$/.exec(v);
      return m ? resolve(props.get(m[1])!) : v;
    };
    const mark = rgba(resolve("var(--accent)"));
    const grounds = [
      ...OPAQUE.map((p) => rgba(resolve(props.get(p)!))),
      ...[...props.get("--app-bg")!.matchAll(/#[0-9a-f]{3,8}\b/gi)].map((m) => rgba(m[0])),
    ];
    const surfaces = [...grounds, ...grounds.flatMap((g) => TINTS.map((p) => over(rgba(resolve(props.get(p)!)), g)))];
    expect(surfaces).toHaveLength(6 * (1 + TINTS.length));
    expect(surfaces.map((s) => contrast(mark, s)).filter((c) => c < 3)).toEqual([]);
  });
});
