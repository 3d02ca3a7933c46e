import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { FIXTURE_HOME as H, fullScanResults } from "../test/fixtures";
import { build_result_rows, footer } from "./results";
import { apply_keep, can_check, check_command, keep_targets, set_paths_selected, toggle_path, without_kept } from "./selection";
import type { CategoryItem } from "./types";

describe("selection operations", () => {
  it("toggles one path and sets many, leaving the given set unchanged", () => {
    const s = new Set(["a"]);
    expect([...toggle_path(s, "a")]).toEqual([]);
    expect([...toggle_path(s, "b")]).toEqual(["a", "b"]);
    expect([...set_paths_selected(s, ["b", "c", "b"], true)]).toEqual(["a", "b", "c"]);
    expect([...set_paths_selected(s, ["a", "z"], false)]).toEqual([]);
    expect([...s]).toEqual(["a"]);
  });
});

describe("without_kept", () => {
  it("drops what the list covers from a selection, what holds a kept path too", () => {
    expect([...without_kept(new Set([`${H}/Downloads/a`, `${H}/Movies/b`, H]), [`${H}/Downloads`])]).toEqual([`${H}/Movies/b`]);
  });
});

describe("Keep", () => {
  it("keeps a plain finding by its own path", () => {
    const caches = fullScanResults().systemJunk.items[0];
    expect(keep_targets(caches)).toEqual([`${H}/Library/Caches`]);
    const refs = fullScanResults().gitRefs.items[0];
    expect(keep_targets(refs)).toEqual([`gitrefs://${H}/code/tolva`]);
  });

  it("keeps a whole group whose own path is only its largest member", () => {
    const group: CategoryItem = {
      categoryName: "Claude Code — webshop",
      path: `${H}/.claude/projects/a/1.jsonl`,
      size: 9,
      subItems: [
        { name: "webshop, 2026-10-01", path: `${H}/.claude/projects/a/1.jsonl`, size: 5, type: "file" },
        { name: "webshop, 2026-09-01", path: `${H}/.claude/projects/b/2.jsonl`, size: 3, type: "file" },
        { name: "webshop, 2026-08-01", path: `${H}/.claude/projects/b/3.jsonl`, size: 1, type: "file" },
      ],
      reclaim: "judgment",
    };
    const targets = keep_targets(group);
    expect(targets).toEqual(group.subItems.map((s) => s.path));
    const { keepPaths, selection } = apply_keep([], new Set(targets), targets);
    expect(keepPaths).toEqual(targets);
    expect([...selection]).toEqual([]);
    expect(keep_targets({ path: "", subItems: group.subItems.slice(1) })).toEqual(targets.slice(1));
  });

  it("unticks the kept path, what lies under it and what holds it, in every goal", () => {
    const r = fullScanResults();
    const selected = new Set([
      `${H}/Downloads/setup.dmg`, // clutter, Stale Downloads
      `${H}/Downloads/llama3.gguf`, // clutter, Duplicate Files
      `${H}/Library/Caches/com.apple.Safari`, // cleanup
      `${H}/Downloads-old/x`,
      "snapshot://2026-11-30-101500",
    ]);
    const kept = apply_keep(["/elsewhere"], selected, [`${H}/Downloads`]);
    expect(kept.keepPaths).toEqual(["/elsewhere", `${H}/Downloads`]);
    expect([...kept.selection]).toEqual([`${H}/Library/Caches/com.apple.Safari`, `${H}/Downloads-old/x`, "snapshot://2026-11-30-101500"]);
    expect(footer(r, "clutter", kept.selection, kept.keepPaths).value).toBe("0 B + 1 snapshot");
    // Keeping one file inside a ticked folder unticks the folder: the core would skip it.
    const inner = apply_keep([], selected, [`${H}/Library/Caches/com.apple.Safari/Cache.db`]);
    expect(inner.selection.has(`${H}/Library/Caches/com.apple.Safari`)).toBe(false);
    expect(selected.size).toBe(5);
  });

  it("adds a path once, and nothing for an empty path", () => {
    const once = apply_keep([`${H}/a`], new Set([`${H}/a/b`]), [`${H}/a`]);
    expect(once).toMatchObject({ keepPaths: [`${H}/a`], changed: false });
    expect([...once.selection]).toEqual([`${H}/a/b`]);
    expect(apply_keep([], new Set(["x"]), [""])).toMatchObject({ keepPaths: [], changed: false });
    expect(apply_keep([], new Set(), ["/p", "/p"]).keepPaths).toEqual(["/p"]);
  });

  it("leaves a kept row on screen with nothing to tick", () => {
    const r = fullScanResults();
    const item = r.agentSessions.items[0];
    const { keepPaths, selection } = apply_keep([], new Set(item.subItems.map((s) => s.path)), keep_targets(item));
    const row = build_result_rows(r, "clutter", keepPaths).find((x) => x.name === item.categoryName)!;
    expect(row.paths).toEqual([]);
    expect(row.kept.get(item.subItems[0].path)).toBe("kept");
    expect(selection.size).toBe(0);
  });
});

describe("Check", () => {
  // A path whose every troublesome character must reach du as part of one argument.
  const hostile = [
    `${H}/it's here`,
    `${H}/say "hi"`,
    `${H}/$(touch pwned)`,
    `${H}/\`touch pwned\``,
    `${H}/line\nbreak`,
    `${H}/'; rm -rf ~; '`,
    `${H}/back\\slash $HOME *`,
    `${H}/Café ☕ \u00a0`,
  ];

  it.each(hostile)("passes %j to du as one argument", (path) => {
    // du is a shell function here that prints each argument on its own, NUL-ended.
    const out = execFileSync("sh", ["-c", `du() { printf '%s\\0' "$@"; }; ${check_command(path)}`], { encoding: "utf8" });
    expect(out.split("\0").slice(0, -1)).toEqual(["-sh", path]);
  });

  it("writes the command as du -sh with the path in single quotes", () => {
    expect(check_command("/a b")).toBe("du -sh '/a b'");
    expect(check_command("/it's")).toBe("du -sh '/it'\\''s'");
  });

  const paths: [string, boolean][] = [
    [`${H}/Library/Caches`, true],
    ["docker://builder", false],
    [`gitrefs://${H}/code/tolva`, false],
    ["simctl://", false],
    ["simctl://0B8E6A63", false],
    ["simctl-runtime://4C2B7F0E", false],
    ["snapshot://2026-11-30-101500", false],
    ["", false],
    ["-rf", false],
  ];
  it.each(paths)("offers Check for %j: %s", (path, expected) => expect(can_check(path)).toBe(expected));
});
