import { describe, expect, it } from "vitest";
import { disk_text_parts, disk_text_plain, name_tooltip } from "./disk_text";

const t = (text: string) => ({ kind: "text", text });
const m = (text: string) => ({ kind: "mark", text });

describe("disk_text_parts", () => {
  it.each([
    ["a plain name", "report.pdf", [t("report.pdf")]],
    ["empty", "", [t("")]],
    ["right-to-left override in a name", "\u200Fevil\u202Egpj.exe", [m("U+200F"), t("evil"), m("U+202E"), t("gpj.exe")]],
    ["every direction control", "\u200E\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061C", ["U+200E", "U+202A", "U+202B", "U+202C", "U+202D", "U+2066", "U+2067", "U+2068", "U+2069", "U+061C"].map(m)],
    ["byte order mark and zero-width space", "a\uFEFFb\u200Bc\u2060", [t("a"), m("U+FEFF"), t("b"), m("U+200B"), t("c"), m("U+2060")]],
    ["control characters", "line\nbreak\t\u001b[0m\u0085", [t("line"), m("U+000A"), t("break"), m("U+0009"), m("U+001B"), t("[0m"), m("U+0085")]],
    ["letters of right-to-left scripts stay as they are", "/Users/ann/\u05E9\u05DC\u05D5\u05DD.txt", [t("/Users/ann/\u05E9\u05DC\u05D5\u05DD.txt")]],
    ["joiners that shape emoji and scripts stay", "\u{1F469}\u200D\u{1F4BB} \u0645\u200C\u0646", [t("\u{1F469}\u200D\u{1F4BB} \u0645\u200C\u0646")]],
  ])("%s", (_, text, parts) => {
    expect(disk_text_parts(text)).toEqual(parts);
    // Joined again, the plain runs and the hidden characters give back the stored text.
    const back = disk_text_parts(text)
      .map((p) => (p.kind === "mark" ? String.fromCodePoint(parseInt(p.text.slice(2), 16)) : p.text))
      .join("");
    expect(back).toBe(text);
  });
});

describe("disk_text_plain", () => {
  it("writes each mark in angle brackets", () => {
    expect(disk_text_plain("\u200Fevil\u202Egpj.exe")).toBe("<U+200F>evil<U+202E>gpj.exe");
    expect(disk_text_plain("/a/b")).toBe("/a/b");
  });
});

describe("name_tooltip", () => {
  it.each([
    ["a path that ends in the name", "Cache.db", "/h/Library/Caches/Cache.db", "/h/Library/Caches/Cache.db"],
    ["a ref in its repository's one path", "refs/original/refs/heads/main", "/h/Projects/site", "refs/original/refs/heads/main\n/h/Projects/site"],
    ["a name that only ends the path's last part", "db", "/h/Cache.db", "db\n/h/Cache.db"],
    ["marks in both", "\u202Ea", "/h/\u202Ea", "/h/<U+202E>a"],
  ])("%s", (_, name, path, tooltip) => {
    expect(name_tooltip(name, path)).toBe(tooltip);
  });
});
