// @vitest-environment happy-dom
// The headings of every screen and dialog step down one level at a time
// from the page's title, so a screen reader's list of them has no gaps.
import { describe, expect, it } from "vitest";
import { pageTests } from "../test/page";
import { visit_screens } from "../test/screens";

const t = pageTests();

/** The first heading that skips a level, as "h1 → h3: its text", or null. */
function skipped(): string | null {
  let level = 0;
  for (const h of document.querySelectorAll<HTMLElement>("h1, h2, h3, h4, h5, h6")) {
    const next = Number(h.tagName[1]);
    if (next > level + 1) return `h${level} → h${next}: ${h.textContent}`;
    level = next;
  }
  return null;
}

describe("headings", () => {
  it("skip no level on any screen or dialog, the prompts shown", async () => {
    const skips: string[] = [];
    await visit_screens(t.fake, (where) => {
      const s = skipped();
      if (s) skips.push(`${where}: ${s}`);
    }, { tolvaMonitorIntroSeen: "0" });
    expect(skips).toEqual([]);
  });
});
