// The keep list as the core applies it when it cleans: a path is refused when
// it equals a kept path, lies under one, or holds one (removing it would take
// the kept path with it); a repository's dead refs are refused when the
// repository's folder is kept. Both sides compare text with backslashes read
// as "/" and trailing "/" dropped, so the page never ticks what the core
// would skip.

/** A path as the keep list compares it: backslashes read as "/", trailing "/" dropped. */
export function compare_form(path: string): string {
  let p = path.replace(/\\/g, "/");
  let end = p.length;
  while (end > 0 && p[end - 1] === "/") end--;
  p = p.slice(0, end);
  return p;
}

/** `path` equals `base` or lies under it (both in their compare form, `base` not empty). */
function within(path: string, base: string): boolean {
  return base !== "" && (path === base || (path.length > base.length && path.startsWith(base) && path[base.length] === "/"));
}

const GIT_REFS = "gitrefs://";

export type KeepMatch = "kept" | "holds" | null;

/**
 * Answers, for any path, how it meets the keep list: the page's one way of
 * asking the keep rule. Build it once per list.
 */
export function keep_matcher(keepPaths: readonly string[]): (path: string) => KeepMatch {
  const keep = keepPaths.map(compare_form).filter((k) => k !== "");
  if (keep.length === 0) return () => null;
  return (path: string) => {
    const p = compare_form(path);
    if (p === "") return null;
    if (keep.some((k) => within(p, k))) return "kept";
    if (path.startsWith(GIT_REFS)) {
      const repo = compare_form(path.slice(GIT_REFS.length));
      if (keep.some((k) => within(repo, k))) return "kept";
    }
    if (keep.some((k) => k.length > p.length && within(k, p))) return "holds";
    return null;
  };
}

/** Why a path cannot be ticked, as shown beside it; empty when it can. */
export function kept_reason(match: KeepMatch): string {
  if (match === "kept") return "On your Keep List: Tolva leaves it alone";
  if (match === "holds") return "Holds something on your Keep List: Tolva leaves it alone";
  return "";
}
