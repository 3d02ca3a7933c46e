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
  readonly forms: Forms; // the listed compare forms (not empty), numbered
  readonly above: readonly (readonly number[])[]; // a form's number -> the numbers of the listed forms above it
  // Per result key, what found_entries gives of it: each entry's form number (-1 without a path) and bytes.
  readonly blocks: ReadonlyMap<string, Numbered>;
}

// A path's hash, taken character by character, so that the hashes of the
// folders above it come on the way to its own.
const step = (h: number, c: number) => (Math.imul(h, 31) + c) | 0;
function hash_of(f: string): number {
  let h = 0;
  for (let i = 0; i < f.length; i++) h = step(h, f.charCodeAt(i));
  return h;
}

// Compare forms, each once, numbered in the order they are first met: an
// open-addressing table over their hashes, sized for all of them at the
// start, so a hundred thousand paths cost no growing and no text keys.
class Forms {
  readonly list: string[] = [];
  private readonly hashes: number[] = [];
  private readonly slots: Int32Array;
  private readonly mask: number;

  constructor(most: number) {
    let size = 16;
    while (size < 2 * most) size *= 2;
    this.slots = new Int32Array(size).fill(-1);
    this.mask = size - 1;
  }

  // The slot of `f` (hash `h`), or the empty slot where it would go.
  private slot(f: string, h: number): number {
    for (let i = h & this.mask; ; i = (i + 1) & this.mask) {
      const n = this.slots[i];
      if (n < 0 || (this.hashes[n] === h && this.list[n] === f)) return i;
    }
  }

  /** The form's number, or -1 when it is not listed. */
  find(f: string, h: number): number {
    return this.slots[this.slot(f, h)];
  }

  /** The form's number, numbered now when new. */
  add(f: string, h: number): number {
    const i = this.slot(f, h);
    if (this.slots[i] < 0) {
      this.slots[i] = this.list.length;
      this.list.push(f);
      this.hashes.push(h);
    }
    return this.slots[i];
  }

  /** False when no listed form has the hash `h`. */
  has_hash(h: number): boolean {
    for (let i = h & this.mask; ; i = (i + 1) & this.mask) {
      const n = this.slots[i];
      if (n < 0) return false;
      if (this.hashes[n] === h) return true;
    }
  }
}

interface Numbered {
  ids: Int32Array;
  sizes: Float64Array;
}

// The compare form; the path itself when it is one already, as most are. A
// stored result may hold anything: what is not a text has no path.
const form_of = (p: unknown): string =>
  typeof p !== "string" ? "" : p.indexOf("\\") < 0 && !p.endsWith("/") ? p : compare_form(p);

// Numbered entries' bytes, each form counted once.
function once_by_number(n: Numbered, index: PathIndex): number {
  const listed = new Uint8Array(index.above.length);
  for (const id of n.ids) if (id >= 0) listed[id] = 1;
  const counted = new Uint8Array(index.above.length);
  let total = 0;
  for (let i = 0; i < n.ids.length; i++) {
    const id = n.ids[i];
    if (id >= 0) {
      if (counted[id] || index.above[id].some((a) => listed[a])) continue;
      counted[id] = 1;
    }
    total += n.sizes[i];
  }
  return total;
}

// The entries by number, or null when a path is not the result's own (one
// it does not list could lie above any other).
function numbered(entries: readonly Sized[], forms: Forms): Numbered | null {
  const ids = new Int32Array(entries.length);
  const sizes = new Float64Array(entries.length);
  for (let i = 0; i < entries.length; i++) {
    const f = form_of(entries[i].path);
    const id = f === "" ? -1 : forms.find(f, hash_of(f));
    if (id < 0 && f !== "") return null;
    ids[i] = id;
    sizes[i] = bytes(entries[i].size);
  }
  return { ids, sizes };
}

/**
 * The bytes of `entries`, each path counted once, whichever order they come in. An entry without a path counts as it is.
 * With the `index` of the result they come from, the same figure for less work.
 */
export function bytes_once(entries: readonly Sized[], index?: PathIndex): number {
  const known = index && numbered(entries, index.forms);
  if (index && known) return once_by_number(known, index);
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
export function bytes_counted_twice(entries: readonly Sized[]): number {
  return entries.reduce((n, e) => n + bytes(e.size), 0) - bytes_once(entries);
}

/** bytes_counted_twice of found_entries(results, keys), through the result's index (as the result was when it was made). */
export function found_counted_twice(results: PartialScanResults, keys: readonly ResultKey[]): number {
  const index = path_index(results);
  const parts = keys.map((k) => index.blocks.get(k)).filter((b): b is Numbered => b !== undefined);
  const length = parts.reduce((n, b) => n + b.ids.length, 0);
  const all: Numbered = { ids: new Int32Array(length), sizes: new Float64Array(length) };
  let at = 0;
  for (const b of parts) {
    all.ids.set(b.ids, at);
    all.sizes.set(b.sizes, at);
    at += b.ids.length;
  }
  return all.sizes.reduce((n, x) => n + x, 0) - once_by_number(all, index);
}

const NONE: readonly number[] = [];
const indexes = new WeakMap<object, PathIndex>();

/**
 * The index of every path `results` lists, made on the first call for that
 * result object: the page replaces a result, never edits it, so the index
 * stays true (bytes_once checks each path it is given all the same).
 */
export function path_index(results: PartialScanResults): PathIndex {
  const known = indexes.get(results);
  if (known) return known;
  const keys = Object.keys(results);
  const paths: string[] = [];
  const sizes: number[] = [];
  const ends: number[] = [];
  for (const key of keys) {
    each_entry(results, key, (path, size) => {
      paths.push(form_of(path));
      sizes.push(bytes(size));
    });
    ends.push(paths.length);
  }
  const forms = new Forms(paths.length);
  const ids = new Int32Array(paths.length);
  for (let i = 0; i < paths.length; i++) ids[i] = paths[i] === "" ? -1 : forms.add(paths[i], hash_of(paths[i]));
  const all_sizes = Float64Array.from(sizes);
  const blocks = new Map<string, Numbered>();
  keys.forEach((key, k) => {
    const from = k === 0 ? 0 : ends[k - 1];
    blocks.set(key, { ids: ids.subarray(from, ends[k]), sizes: all_sizes.subarray(from, ends[k]) });
  });
  // A folder above a form is looked up by its hash first, taken as the
  // form's characters are read: no prefix is cut out as a text unless a
  // listed form has that hash.
  const slash = 47;
  const above = forms.list.map((f) => {
    let list: number[] | null = null;
    let h = 0;
    for (let i = 0; i < f.length; i++) {
      const c = f.charCodeAt(i);
      if (c === slash && i > 0 && forms.has_hash(h)) {
        const n = forms.find(f.slice(0, i), h);
        if (n >= 0) (list ??= []).push(n);
      }
      h = step(h, c);
    }
    return list ?? NONE;
  });
  const index = { forms, above, blocks };
  indexes.set(results, index);
  return index;
}

const FILE_KEYS: ReadonlySet<string> = new Set(["largeFiles", "oldFiles"]);

// Calls `take` with every path the block `key` lists and its size: a
// file's own path, a finding's parts (or the finding itself when it has
// none). Snapshots carry no bytes.
function each_entry(results: PartialScanResults | null | undefined, key: string, take: (path: string, size: unknown) => void): void {
  if (key === "snapshots") return;
  const items = (results?.[key as ResultKey] as { items?: unknown } | undefined)?.items;
  if (!Array.isArray(items)) return;
  for (const item of items as CategoryItem[]) {
    if (FILE_KEYS.has(key) || !Array.isArray(item.subItems) || item.subItems.length === 0) {
      take(item.path ?? "", item.size);
    } else {
      for (const s of item.subItems) take(s.path, s.size);
    }
  }
}

/** Every path the blocks `keys` list, with its size (see each_entry). */
export function found_entries(results: PartialScanResults | null | undefined, keys: readonly ResultKey[]): Sized[] {
  const out: Sized[] = [];
  for (const key of keys) each_entry(results, key, (path, size) => out.push({ path, size: size as number }));
  return out;
}
