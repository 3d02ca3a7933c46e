// The tooltips of the keyboard: a control that takes the focus from the
// keyboard shows, beside itself, the tooltips the pointer would show over it
// (its own and those of the parts it holds: a cut name's whole text, a
// card's description, the meter's segments), which a keyboard user would
// otherwise never see. Assistive technology reads them from the titles
// already, so the tip itself is hidden from it.
import { useEffect, useState } from "preact/hooks";
import { focus_tip_lines, place_focus_tip } from "../model/focus";

interface Tip {
  lines: string[];
  top: number;
  left: number;
}

const MAX_WIDTH = 360;

function keyboard_focus(el: Element): boolean {
  try {
    return el.matches(":focus-visible");
  } catch {
    return true;
  }
}

const ROWS = ".sub-item-row, .list-item-card, .explorer-row, .keep-list-item";

/** The control's tooltip, its parts' tooltips, then the whole texts of the names and paths its row cuts. */
function titles_of(el: Element): string[] {
  const row = el.closest(ROWS);
  const cut = row ? [...row.querySelectorAll(".disk-text[title], .explorer-name[title], .list-item-path[title]")].filter((t) => t.closest(ROWS) === row) : [];
  return [el, ...el.querySelectorAll("[title]"), ...cut].map((e) => e.getAttribute("title") ?? "");
}

export function FocusTip() {
  const [tip, setTip] = useState<Tip | null>(null);
  useEffect(() => {
    const show = (e: FocusEvent) => {
      const el = e.target;
      if (!(el instanceof HTMLElement) || !keyboard_focus(el)) {
        hide();
        return;
      }
      const lines = focus_tip_lines(titles_of(el));
      if (lines.length === 0) {
        hide();
        return;
      }
      shown = { el, lines };
      place();
    };
    let shown: { el: HTMLElement; lines: string[] } | null = null;
    // Beside the control wherever it has been scrolled to.
    const place = () => {
      if (!shown) return;
      const { el, lines } = shown;
      setTip({ lines, ...place_focus_tip(el.getBoundingClientRect(), lines.length, MAX_WIDTH, window.innerWidth, window.innerHeight) });
    };
    const hide = () => {
      shown = null;
      setTip(null);
    };
    document.addEventListener("focusin", show);
    document.addEventListener("focusout", hide);
    window.addEventListener("scroll", place, true);
    return () => {
      document.removeEventListener("focusin", show);
      document.removeEventListener("focusout", hide);
      window.removeEventListener("scroll", place, true);
    };
  }, []);
  if (!tip) return null;
  return (
    <div class="focus-tip" aria-hidden="true" style={{ top: `${tip.top}px`, left: `${tip.left}px`, maxWidth: `${MAX_WIDTH}px` }}>
      {tip.lines.map((line, i) => (
        <div key={i}>{line}</div>
      ))}
    </div>
  );
}
