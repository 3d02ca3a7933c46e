import { describe, expect, it } from "vitest";
import {
  auto_check_due,
  auto_offer,
  check_failure_text,
  compare_versions,
  manual_check_text,
  offer_from_feed,
  openable_offer_url,
  update_state,
  AUTO_CHECK_GAP_MS,
} from "./update";

describe("compare_versions", () => {
  it.each([
    ["0.10.0", "0.9.14", true],
    ["0.9.14", "0.10.0", false],
    ["0.9.13", "0.9.14", false],
    ["0.9.14", "0.9.14", false],
    ["1.0", "1.0.0", false],
    ["1.0.0", "1.0", false],
    ["1.0.1", "1.0", true],
    ["0.0.1", "dev", true],
    ["dev", "0.0.1", false],
    ["0.0.0", "dev", false],
    ["2.x.1", "2.0.0", true],
  ])("%s newer than %s: %s", (a, b, newer) => {
    expect(compare_versions(a, b)).toBe(newer);
  });
});

describe("offer_from_feed", () => {
  it.each([
    ["the top-level url", { version: "0.10.0", url: "https://t.example/a" }, { version: "0.10.0", url: "https://t.example/a" }],
    [
      "the macos entry over the top-level url",
      { version: "0.10.0", url: "https://t.example/a", platforms: { macos: { url: "https://t.example/mac" } } },
      { version: "0.10.0", url: "https://t.example/mac" },
    ],
    [
      "an empty macos url falls back",
      { version: "0.10.0", url: "https://t.example/a", platforms: { macos: { url: "" } } },
      { version: "0.10.0", url: "https://t.example/a" },
    ],
    ["no version", { url: "https://t.example/a" }, { version: "", url: "https://t.example/a" }],
    ["a version that is not dotted digits", { version: "1.0; rm -rf", url: "" }, { version: "", url: "" }],
    ["a numeric version", { version: 1 }, { version: "", url: "" }],
    ["not an object", ["0.10.0"], { version: "", url: "" }],
    ["null", null, { version: "", url: "" }],
  ])("%s", (_name, feed, offer) => {
    expect(offer_from_feed(feed, "macos", "https://t.example/download")).toEqual(offer);
  });

  // Linux never gets the macOS download: its own entry, else the maker's download page.
  it.each([
    [
      "the linux entry",
      { version: "0.10.0", url: "https://t.example/a.dmg", platforms: { macos: { url: "https://t.example/mac" }, linux: { url: "https://t.example/deb" } } },
      { version: "0.10.0", url: "https://t.example/deb" },
    ],
    [
      "no linux entry: the download page, not the top-level or macos one",
      { version: "0.10.0", url: "https://t.example/a.dmg", platforms: { macos: { url: "https://t.example/mac" } } },
      { version: "0.10.0", url: "https://t.example/download" },
    ],
    [
      "an empty linux url",
      { version: "0.10.0", url: "https://t.example/a.dmg", platforms: { linux: { url: "" } } },
      { version: "0.10.0", url: "https://t.example/download" },
    ],
    ["no platforms", { version: "0.10.0", url: "https://t.example/a.dmg" }, { version: "0.10.0", url: "https://t.example/download" }],
    ["an empty platforms record", { version: "0.10.0", platforms: {} }, { version: "0.10.0", url: "https://t.example/download" }],
  ])("on linux, %s", (_name, feed, offer) => {
    expect(offer_from_feed(feed, "linux", "https://t.example/download")).toEqual(offer);
  });

  it("an unknown platform takes the download page too", () => {
    expect(offer_from_feed({ version: "1.0", url: "https://t.example/a.dmg" }, "", "https://t.example/download").url).toBe(
      "https://t.example/download",
    );
  });
});

describe("openable_offer_url: only a secure address on the maker's host", () => {
  const host = "https://tolva.example";
  it.each([
    ["https://tolva.example/download/0.10.0", "https://tolva.example/download/0.10.0"],
    ["https://tolva.example", "https://tolva.example/"],
    ["http://tolva.example/download", ""],
    ["https://evil.example/download", ""],
    ["https://tolva.example.evil.example/", ""],
    ["https://tolva.example:8443/", ""],
    ["https://user@tolva.example/", ""],
    ["file:///etc/passwd", ""],
    ["mailto:a@tolva.example", ""],
    ["javascript:alert(1)", ""],
    ["/download", ""],
    ["", ""],
  ])("%s → %s", (url, opened) => {
    expect(openable_offer_url(url, host)).toBe(opened);
  });

  it("opens nothing when the build's host itself is not secure", () => {
    expect(openable_offer_url("http://tolva.example/a", "http://tolva.example")).toBe("");
  });
});

describe("manual_check_text", () => {
  it.each([
    [{ version: "0.10.0", url: "" }, "0.9.14", "Version 0.10.0 is available."],
    [{ version: "0.9.13", url: "" }, "0.9.14", "You are running the latest version (v0.9.14)."],
    [{ version: "0.9.14", url: "" }, "0.9.14", "You are running the latest version (v0.9.14)."],
    [{ version: "0.10.0", url: "" }, "dev", "Version 0.10.0 is available."],
    // A failed check is never "latest".
    [{ version: "", url: "" }, "0.9.14", "Could not check for updates: the update server did not name a valid version."],
    [{ version: "0.9.13", url: "" }, "", "Could not check for updates: this app's version is not known yet. Try again in a moment."],
  ])("%o with app %s", (offer, app, text) => {
    expect(manual_check_text(offer, app)).toBe(text);
  });

  it("names the failure's message, or the failure itself", () => {
    expect(check_failure_text(new Error("Update server returned 404"))).toBe("Could not check for updates: Update server returned 404");
    expect(check_failure_text("offline")).toBe("Could not check for updates: offline");
  });
});

describe("the automatic check", () => {
  const now = 1_800_000_000_000;
  it.each([
    [{}, true],
    [{ lastCheckedAt: 0 }, true],
    [{ lastCheckedAt: "yesterday" }, true],
    [{ lastCheckedAt: now - 1000 }, false],
    [{ lastCheckedAt: now - AUTO_CHECK_GAP_MS + 1 }, false],
    [{ lastCheckedAt: now - AUTO_CHECK_GAP_MS }, true],
  ])("due with %o: %s", (state, due) => {
    expect(auto_check_due(update_state(state), now)).toBe(due);
  });

  it("reads anything that is not an object as empty", () => {
    expect(update_state("x")).toEqual({});
    expect(update_state([1])).toEqual({});
    expect(update_state(undefined)).toEqual({});
  });

  it.each([
    ["0.10.0", "0.9.14", undefined, true],
    ["0.10.0", "0.9.14", "0.10.0", false],
    ["0.10.1", "0.9.14", "0.10.0", true],
    ["0.9.13", "0.9.14", undefined, false],
    ["", "0.9.14", undefined, false],
  ])("offers %s to %s (dismissed %s): %s", (version, app, dismissed, shown) => {
    expect(auto_offer({ version, url: "" }, app, dismissed)).toBe(shown);
  });
});
