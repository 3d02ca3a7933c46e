// @vitest-environment happy-dom
// A name, path or label the sheet may cut with an ellipsis keeps its whole
// text in a tooltip, on every screen and dialog of the real page: the cut
// text or a box around it carries it as its title.
import { describe, expect, it } from "vitest";
import { pageTests } from "../test/page";
import { visit_screens } from "../test/screens";
import { selectors_declaring, style_of } from "../test/sheet";

const t = pageTests();

const FLEX = /^(inline-)?(flex|grid)$/;

/** A tooltip's text as the cut text draws it: DiskText writes a mark "U+202E" inline and "<U+202E>" in a title. */
const as_drawn = (title: string) => title.replace(/<(U\+[0-9A-F]{4,6})>/g, "$1");

function whole_text_shown(el: Element, text: string): boolean {
  for (let at: Element | null = el; at; at = at.parentElement) {
    const title = at.getAttribute("title");
    if (title !== null && as_drawn(title).includes(text)) return true;
  }
  return false;
}

describe("text cut with an ellipsis", () => {
  it("keeps its whole text in a tooltip on every screen and dialog", async () => {
    const cut = selectors_declaring("text-overflow", "ellipsis");
    expect(cut.length).toBeGreaterThan(5);
    const bare: string[] = [];
    let seen = 0;
    await visit_screens(t.fake, (where) => {
      for (const sel of cut) {
        for (const el of document.querySelectorAll(sel)) {
          // A flex or grid box cuts none of its items: each item is asked on its own.
          if (FLEX.test(style_of(el, ["display"]).get("display") ?? "")) continue;
          const text = el.textContent?.trim() ?? "";
          if (text === "") continue;
          seen++;
          if (!whole_text_shown(el, text)) bare.push(`${where}: .${[...el.classList].join(".")} "${text.slice(0, 60)}"`);
        }
      }
    });
    expect(seen).toBeGreaterThan(20);
    expect([...new Set(bare)]).toEqual([]);
  });
});
