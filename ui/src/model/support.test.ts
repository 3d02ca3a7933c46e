import { describe, expect, it } from "vitest";
import {
  history_copy_text,
  history_entries,
  history_size_text,
  indexed_count_text,
  percent_encode,
  problem_mail_url,
  support_mail_url,
} from "./support";

const A = "support@tolva.example";

describe("the support mails", () => {
  it.each([
    ["0.9.14", "mailto:support@tolva.example?subject=Tolva%20support%20(v0.9.14)"],
    ["dev", "mailto:support@tolva.example?subject=Tolva%20support%20(vdev)"],
    ["", "mailto:support@tolva.example?subject=Tolva%20support%20(vunknown)"],
  ])("support mail for %j", (version, url) => {
    expect(support_mail_url(A, version)).toBe(url);
  });

  it.each([
    [
      "a known version, no error",
      "0.9.14",
      "",
      0,
      "mailto:support@tolva.example?subject=Tolva%20problem%20(v0.9.14)&body=" +
        "Version%3A%200.9.14%0ASystem%3A%20macOS%0ALast%20error%3A%20none%0ACleans%20so%20far%3A%200%0A%0AWhat%20happened%3A%0A",
    ],
    [
      "dev, with the last error",
      "dev",
      "Scan failed: Could not find HOME directory",
      3,
      "mailto:support@tolva.example?subject=Tolva%20problem%20(vdev)&body=" +
        "Version%3A%20dev%0ASystem%3A%20macOS%0ALast%20error%3A%20Scan%20failed%3A%20Could%20not%20find%20HOME%20directory" +
        "%0ACleans%20so%20far%3A%203%0A%0AWhat%20happened%3A%0A",
    ],
    [
      "an unknown version, an error with & and a non-ASCII dash",
      "",
      "a & b — c",
      1,
      "mailto:support@tolva.example?subject=Tolva%20problem%20(vunknown)&body=" +
        "Version%3A%20unknown%0ASystem%3A%20macOS%0ALast%20error%3A%20a%20%26%20b%20%E2%80%94%20c%0ACleans%20so%20far%3A%201%0A%0AWhat%20happened%3A%0A",
    ],
  ])("problem report: %s", (_name, version, lastError, cleans, url) => {
    expect(problem_mail_url(A, version, lastError, cleans, "macOS")).toBe(url);
  });

  it.each([
    ["Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64", "Debian%20GNU%2FLinux%2012%20(bookworm)%2C%20Linux%206.1.0-18-amd64"],
    ["", "unknown"],
  ])("the System line names the system the core reported: %s", (system, encoded) => {
    expect(problem_mail_url(A, "0.9.14", "", 0, system)).toBe(
      "mailto:support@tolva.example?subject=Tolva%20problem%20(v0.9.14)&body=" +
        `Version%3A%200.9.14%0ASystem%3A%20${encoded}%0ALast%20error%3A%20none%0ACleans%20so%20far%3A%200%0A%0AWhat%20happened%3A%0A`,
    );
  });

  it("leaves exactly the unreserved marks as they are", () => {
    expect(percent_encode("aZ09-_.!~*'() /?&=#+\n")).toBe("aZ09-_.!~*'()%20%2F%3F%26%3D%23%2B%0A");
  });
});

describe("the index count line", () => {
  it.each([
    [0, ""],
    [1, " 1 folders measured so far."],
    [12345, " 12,345 folders measured so far."],
  ])("%d", (n, text) => {
    expect(indexed_count_text(n, "en-US")).toBe(text);
  });
});

describe("the cleaning history", () => {
  const stored = [
    {
      at: "2026-12-01T09:30:00.000Z",
      freedBytes: 1_500_000_000,
      trashedBytes: 0,
      items: [
        { path: "/h/a", mode: "deleted" },
        { path: "/h/b", mode: "trash" },
      ],
      failed: 0,
    },
    "not an entry",
    { at: "2026-11-30T09:30:00.000Z", freedBytes: 0, trashedBytes: 300_000_000, items: "x" },
  ];

  it("reads the entries in stored order and passes over what is not one", () => {
    const entries = history_entries(stored);
    expect(entries.map((e) => e.at)).toEqual(["2026-12-01T09:30:00.000Z", "2026-11-30T09:30:00.000Z"]);
    expect(entries[1].items).toEqual([]);
  });

  it.each([
    [0, "1.5 GB freed"],
    [1, "0 B freed · 300 MB to Trash"],
  ])("size line of entry %d", (i, text) => {
    expect(history_size_text(history_entries(stored)[i])).toBe(text);
  });

  it("copies one line per item, mode word, tab, path, no line feed at the end", () => {
    expect(history_copy_text(history_entries(stored)[0])).toBe("Deleted\t/h/a\nTrash\t/h/b");
  });
});
