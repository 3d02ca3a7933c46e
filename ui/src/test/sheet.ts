// The page's stylesheet read as the cascade reads it, for tests that ask what
// the sheet gives one element of a rendered page (happy-dom lays nothing out
// and applies no sheet): its rules in source order, and the winning
// declarations of an element at rest or with keyboard focus.
import { readFileSync } from "node:fs";
import { join } from "node:path";

export interface Rule {
  selectors: string[];
  decls: Map<string, string>;
  order: number;
}

const dir = join(__dirname, "..", "styles");

function parse(text: string, out: Rule[]): void {
  const src = text.replace(/\/\*[\s\S]*?\*\//g, "");
  let i = 0;
  while (i < src.length) {
    const open = src.indexOf("{", i);
    if (open < 0) break;
    const head = src.slice(i, open).trim();
    let depth = 1;
    let j = open + 1;
    for (; j < src.length && depth > 0; j++) depth += src[j] === "{" ? 1 : src[j] === "}" ? -1 : 0;
    const body = src.slice(open + 1, j - 1);
    if (head.startsWith("@media") || head.startsWith("@supports")) parse(body, out);
    else if (!head.startsWith("@")) {
      const decls = new Map<string, string>();
      for (const d of body.split(";")) {
        const at = d.indexOf(":");
        if (at > 0) decls.set(d.slice(0, at).trim(), d.slice(at + 1).trim());
      }
      out.push({ selectors: head.split(/,(?![^(]*\))/).map((s) => s.trim()), decls, order: out.length });
    }
    i = j;
  }
}

/** Every rule of the sheets in the order index.css imports them. */
export const rules: readonly Rule[] = (() => {
  const out: Rule[] = [];
  const index = readFileSync(join(dir, "index.css"), "utf8");
  for (const m of index.matchAll(/@import "\.\/([\w-]+\.css)";/g)) parse(readFileSync(join(dir, m[1]), "utf8"), out);
  return out;
})();

function specificity(sel: string): number {
  const s = sel.replace(/::[\w-]+/g, "");
  const ids = (s.match(/#[\w-]+/g) ?? []).length;
  const classes = (s.match(/\.[\w-]+|\[[^\]]*\]|:(?!not|is|where)[\w-]+/g) ?? []).length;
  const types = (s.replace(/\[[^\]]*\]|\([^)]*\)/g, "").match(/(^|[\s>+~])[a-z][\w-]*/g) ?? []).length;
  return ids * 10000 + classes * 100 + types;
}

/** A selector's keyboard-focus state: `:focus` or `:focus-visible`. */
export const FOCUS = /:focus(-visible)?(?![\w-])/g;

/** The selector as it reads for an element in that state, or null when it never applies then (under the pointer, pressed, a pseudo-element). */
function for_state(sel: string, focused: boolean): string | null {
  if (/:hover|:active|::/.test(sel)) return null;
  if (!focused && sel.match(FOCUS)) return null;
  return sel.replace(FOCUS, "") || "*";
}

/** Whether `el` matches `sel`; a selector happy-dom cannot read matches nothing. */
export function matches(el: Element, sel: string): boolean {
  try {
    return el.matches(sel);
  } catch {
    return false;
  }
}

/** The declarations of `props` that win for `el`, at rest or with keyboard focus. */
export function style_of(el: Element, props: readonly string[], focused = false): Map<string, string> {
  const won = new Map<string, { value: string; rank: number; order: number }>();
  for (const r of rules) {
    for (const sel of r.selectors) {
      const plain = for_state(sel, focused);
      if (plain === null || !matches(el, plain)) continue;
      const rank = specificity(sel);
      for (const p of props) {
        const value = r.decls.get(p);
        if (value === undefined) continue;
        const was = won.get(p);
        if (!was || rank > was.rank || (rank === was.rank && r.order >= was.order)) won.set(p, { value, rank, order: r.order });
      }
    }
  }
  return new Map([...won].map(([k, v]) => [k, v.value]));
}

/** The selectors of every rule that declares `prop` as `value`, as they read at rest. */
export function selectors_declaring(prop: string, value: string): string[] {
  return rules
    .filter((r) => r.decls.get(prop) === value)
    .flatMap((r) => r.selectors.map((s) => for_state(s, false)).filter((s): s is string => s !== null));
}
