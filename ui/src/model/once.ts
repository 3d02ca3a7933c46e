// Two findings can name the same bytes: a tool's cache folder is a part of
// User Caches and also the tool's own row, a model store is listed by two
// finders. A total of several rows counts each path once: a path that
// equals one already counted, or lies inside another listed path, adds
// nothing more. Paths compare as the keep list compares them. Each row keeps
// its own size; only sums of rows ask here.
import { compare_form } from "./keep";
import type { CategoryItem, PartialScanResults, ResultKey } from "./types";

export interface Sized {
  path: string;
  size: number;
}

const bytes = (n: unknown): number => (typeof n === "number" && Number.isFinite(n) && n > 0 ? n : 0);

/** Whether a folder above `form` (not `form` itself) is among `forms`. */
function inside_another(form: string, forms: ReadonlySet<string>): boolean {
  for (let i = form.lastIndexOf("/"); i > 0; i = form.lastIndexOf("/", i - 1)) {
    if (forms.has(form.slice(0, i))) return true;
  }
  return false;
}

/**
 * The paths a result lists, each known by a number, with the listed paths
 * above each: made once per result, so the totals asked on every tick do
 * not compare and search a hundred thousand paths again.
 */
export interface PathIndex {
  readonly number: ReadonlyMap<string, number>; // a listed compare form (not empty) -> its number
  readonly above: readonly (readonly number[])[]; // a form's number -> the numbers of the listed forms above it
}

// The compare form; the path itself when it is one already, as most are, so
// that its hash, once worked out, serves every later lookup.
const form_of = (p: string): string => (p.indexOf("\\") < 0 && !p.endsWith("/") ? p : compare_form(p));

// The total through the index, or null when a path is not the result's own
// (one it does not list could lie above any other).
function bytes_by_index(entries: readonly Sized[], index: PathIndex): number | null {
  const ids = new Int32Array(entries.length);
  for (let i = 0; i < entries.length; i++) {
    const f = form_of(entries[i].path);
    const id = index.number.get(f);
    if (id !== undefined) ids[i] = id;
    else if (f === "") ids[i] = -1;
    else return null;
  }
  const listed = new Uint8Array(index.above.length);
  for (const id of ids) if (id >= 0) listed[id] = 1;
  const counted = new Uint8Array(index.above.length);
  let total = 0;
  for (let i = 0; i < entries.length; i++) {
    const id = ids[i];
    if (id >= 0) {
      if (counted[id] || index.above[id].some((a) => listed[a])) continue;
      counted[id] = 1;
    }
    total += bytes(entries[i].size);
  }
  return total;
}

/**
 * The bytes of `entries`, each path counted once, whichever order they come in. An entry without a path counts as it is.
 * With the `index` of the result they come from, the same figure for less work.
 */
export function bytes_once(entries: readonly Sized[], index?: PathIndex): number {
  if (index) {
    const total = bytes_by_index(entries, index);
    if (total !== null) return total;
  }
  const forms = entries.map((e) => compare_form(e.path));
  const all = new Set(forms.filter((f) => f !== ""));
  const counted = new Set<string>();
  let total = 0;
  entries.forEach((e, i) => {
    const f = forms[i];
    if (f !== "") {
      if (counted.has(f) || inside_another(f, all)) return;
      counted.add(f);
    }
    total += bytes(e.size);
  });
  return total;
}

/** What `entries` count more than once: their plain sum less `bytes_once`. */
export function bytes_counted_twice(entries: readonly Sized[], index?: PathIndex): number {
  return entries.reduce((n, e) => n + bytes(e.size), 0) - bytes_once(entries, index);
}

const NONE: readonly number[] = [];
const indexes = new WeakMap<object, PathIndex>();

// A folder prefix is looked up by its hash first, taken as its characters
// are read, so no prefix is cut out as a string unless a listed form has
// that hash.
const step = (h: number, c: number) => (Math.imul(h, 31) + c) | 0;

/** The index of every path `results` lists, made on the first call for that result object. */
export function path_index(results: PartialScanResults): PathIndex {
  const known = indexes.get(results);
  if (known) return known;
  const number_of = new Map<string, number>();
  const forms: string[] = [];
  for (const e of found_entries(results, Object.keys(results) as ResultKey[])) {
    const f = form_of(e.path);
    if (f === "" || number_of.has(f)) continue;
    number_of.set(f, forms.length);
    forms.push(f);
  }
  const hashes = new Set<number>();
  for (const f of forms) {
    let h = 0;
    for (let i = 0; i < f.length; i++) h = step(h, f.charCodeAt(i));
    hashes.add(h);
  }
  const slash = 47;
  const above = forms.map((f) => {
    let list: number[] | null = null;
    let h = 0;
    for (let i = 0; i < f.length; i++) {
      const c = f.charCodeAt(i);
      if (c === slash && i > 0 && hashes.has(h)) {
        const n = number_of.get(f.slice(0, i));
        if (n !== undefined) (list ??= []).push(n);
      }
      h = step(h, c);
    }
    return list ?? NONE;
  });
  const index = { number: number_of, above };
  indexes.set(results, index);
  return index;
}

const FILE_KEYS: ReadonlySet<string> = new Set(["largeFiles", "oldFiles"]);

/**
 * Every path a block lists, with its size: a file's own path, a finding's
 * parts (or the finding itself when it has none). Snapshots carry no bytes.
 */
export function found_entries(results: PartialScanResults | null | undefined, keys: readonly ResultKey[]): Sized[] {
  const out: Sized[] = [];
  for (const key of keys) {
    if (key === "snapshots") continue;
    const items = (results?.[key] as { items?: unknown } | undefined)?.items;
    if (!Array.isArray(items)) continue;
    for (const item of items as CategoryItem[]) {
      if (FILE_KEYS.has(key) || !Array.isArray(item.subItems) || item.subItems.length === 0) {
        out.push({ path: item.path ?? "", size: item.size });
      } else {
        for (const s of item.subItems) out.push({ path: s.path, size: s.size });
      }
    }
  }
  return out;
}
