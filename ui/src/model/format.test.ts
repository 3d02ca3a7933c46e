import { describe, expect, it } from "vitest";
import { count_text, formatAge, formatBytes } from "./format";

describe("formatBytes", () => {
  it.each<[number | undefined | null, string]>([
    [0, "0 B"],
    [undefined, "0 B"],
    [null, "0 B"],
    [Number.NaN, "0 B"],
    [999, "999 B"],
    [1000, "1 KB"],
    [1_250, "1.3 KB"], // an exact half rounds up
    [1_450, "1.4 KB"], // its quotient lies just below the half
    [1_460, "1.5 KB"],
    [1_536, "1.5 KB"],
    [999_950, "1000 KB"], // the unit is chosen before rounding
    [1_000_000, "1 MB"],
    [1_500_000, "1.5 MB"],
    [1_073_741_824, "1.1 GB"],
    [1e12, "1 TB"],
    [1e15, "1 PB"],
    [2.5e18, "2500 PB"],
    [0.5, "0.5 B"],
    [-1_500, "-1.5 KB"],
  ])("%s gives %s", (amount, text) => {
    expect(formatBytes(amount as number)).toBe(text);
  });

  it("is not led astray by a string the page restored from storage", () => {
    expect(formatBytes("1500" as unknown as number)).toBe("0 B");
  });
});

describe("formatAge", () => {
  const now = 1_800_000_000.25;
  const ago = (days: number) => now - days * 86_400;
  it.each<[number | undefined, string]>([
    [0, ""],
    [undefined, ""],
    [now - 3 * 3600, "today"],
    [now + 86_400 * 3, "today"],
    [ago(1), "1 day old"],
    [ago(2), "2 days old"],
    [ago(59), "59 days old"],
    [ago(60), "2 months old"],
    [ago(364), "12 months old"],
    [ago(365), "1 year old"],
    [ago(729), "1 year old"],
    [ago(730), "2 years old"],
  ])("%s gives %j", (seconds, text) => {
    expect(formatAge(seconds, now)).toBe(text);
  });

  it("reads the page's clock by default", () => {
    expect(formatAge(Date.now() / 1000 - 10 * 86_400)).toBe("10 days old");
  });
});

describe("count_text", () => {
  it.each<[number, string, string | undefined, string]>([
    [1, "item", "en-US", "1 item"],
    [0, "item", "en-US", "0 items"],
    [999, "snapshot", "en-US", "999 snapshots"],
    [20_001, "item", "en-US", "20,001 items"],
    [1_234_567, "item", "en-US", "1,234,567 items"],
    [20_001, "item", "de-DE", "20.001 items"],
  ])("%i %s in %s reads %s", (n, word, locale, text) => {
    expect(count_text(n, word, locale)).toBe(text);
  });
});
