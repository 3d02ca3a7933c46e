// The page's one selection, shared by every goal, and the Keep and Check
// actions of the results rows. Each operation returns a new set and leaves
// the one it was given unchanged.
import { keep_matcher } from "./keep";
import type { CategoryItem } from "./types";

export function toggle_path(selection: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(selection);
  if (next.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

export function set_paths_selected(selection: ReadonlySet<string>, paths: readonly string[], on: boolean): Set<string> {
  const next = new Set(selection);
  for (const p of paths) {
    if (on) next.add(p);
    else next.delete(p);
  }
  return next;
}

/** The selection without what the keep list covers: the core would skip those paths. */
export function without_kept(selection: ReadonlySet<string>, keepPaths: readonly string[]): Set<string> {
  const match = keep_matcher(keepPaths);
  return new Set([...selection].filter((p) => !match(p)));
}

/**
 * What Keep on a finding puts on the keep list. A group finding (a project's
 * agent transcripts, one device's files) carries only its largest member as
 * its own path: keeping the finding keeps that path and every part that does
 * not lie under it.
 */
export function keep_targets(item: Pick<CategoryItem, "path" | "subItems">): string[] {
  const out: string[] = [];
  const add = (p: string) => {
    if (p !== "" && !out.includes(p)) out.push(p);
  };
  add(item.path ?? "");
  const underOwn = keep_matcher(item.path ? [item.path] : []);
  for (const s of item.subItems ?? []) if (underOwn(s.path) !== "kept") add(s.path);
  return out;
}

/**
 * Puts paths on the keep list and unticks, in every goal, each selected entry
 * that the list now covers (the path itself, everything under it, and what
 * holds it). Paths already on the list exactly, and empty ones, add nothing;
 * when nothing is added nothing changes.
 */
export function apply_keep(
  keepPaths: readonly string[],
  selection: ReadonlySet<string>,
  paths: readonly string[],
): { keepPaths: string[]; selection: Set<string>; changed: boolean } {
  const added: string[] = [];
  for (const p of paths) if (p !== "" && !keepPaths.includes(p) && !added.includes(p)) added.push(p);
  if (added.length === 0) return { keepPaths: [...keepPaths], selection: new Set(selection), changed: false };
  const match = keep_matcher(added);
  return {
    keepPaths: [...keepPaths, ...added],
    selection: new Set([...selection].filter((p) => !match(p))),
    changed: true,
  };
}

/** A path du can measure: a file-system path, not an item of a cleaner ("docker://…", "gitrefs://…", …). */
export function can_check(path: string): boolean {
  return path.startsWith("/");
}

/** The shell command that shows a path's size; the path stays one argument whatever it holds. */
export function check_command(path: string): string {
  return "du -sh '" + path.replace(/'/g, "'\\''") + "'";
}
