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

/** The bytes of `entries`, each path counted once, whichever order they come in. An entry without a path counts as it is. */
export function bytes_once(entries: readonly Sized[]): number {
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
