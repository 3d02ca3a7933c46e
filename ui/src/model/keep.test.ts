// The keep rule's cases come from the table the core's test reads too, so the
// page never ticks what the core would skip.
import { describe, expect, it } from "vitest";
import table from "../../../tests/data/keep_cases.json";
import { is_kept } from "./explore";
import { keep_matcher, type KeepMatch } from "./keep";

interface Case {
  path: string;
  kept: boolean;
  holds: boolean;
  /** gitrefs:// paths only: the repository they name is kept. */
  repository_kept?: boolean;
}

const cases = table.groups.flatMap((g) => (g.paths as Case[]).map((c) => ({ keep: g.keep as string[], ...c })));

describe("the keep rule, as the core applies it", () => {
  it.each(cases)("$path with $keep", ({ keep, path, kept, holds, repository_kept }) => {
    // A path the list keeps reads as kept even when it also holds an entry:
    // the core skips it either way.
    const want: KeepMatch = kept || repository_kept ? "kept" : holds ? "holds" : null;
    expect(keep_matcher(keep)(path)).toBe(want);
    expect(is_kept(path, keep)).toBe(want === "kept");
  });
});
