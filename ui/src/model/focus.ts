// Where the keyboard's focus goes inside a dialog: the rules every dialog
// and the tour share.

/** The control Tab moves to, among `count` controls in the dialog's order; -1 means none has the focus. */
export function next_focus(current: number, count: number, backwards: boolean): number {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return backwards ? (current - 1 + count) % count : (current + 1) % count;
}

export type ModalKeyAction = "close" | "focus" | null;

/** What a key does while a dialog is open: Escape closes it where it may, Tab moves inside it. */
export function modal_key_action(key: string, closesOnEscape: boolean): ModalKeyAction {
  if (key === "Tab") return "focus";
  if (key === "Escape" && closesOnEscape) return "close";
  return null;
}

/**
 * Which of the controls around a control that went away takes the focus:
 * `before` and `after` count the controls in front of and behind the place it
 * left. The one behind it comes first, as where the eye goes next; at the
 * end of a row or list, the one in front. -1: none here, look further out.
 */
export function neighbour_index(before: number, after: number): number {
  if (after > 0) return before;
  return before > 0 ? before - 1 : -1;
}

/** The tip a focused control shows: the tooltips it and its parts carry, each once, in order; at most 8. */
export function focus_tip_lines(titles: readonly string[]): string[] {
  const lines: string[] = [];
  for (const t of titles) {
    const line = t.trim();
    if (line !== "" && !lines.includes(line)) lines.push(line);
  }
  return lines.slice(0, 8);
}

/** One line of the tip, in px, with its padding: enough to tell below from above. */
const TIP_LINE_PX = 17;
const TIP_PAD_PX = 12;
const TIP_GAP_PX = 6;
const TIP_MARGIN_PX = 8;

/**
 * Where the tip of a control lies: under it when it fits in the window,
 * else above it; its left edge at the control's, kept inside the window.
 */
export function place_focus_tip(
  control: { top: number; bottom: number; left: number },
  lines: number,
  maxWidth: number,
  windowWidth: number,
  windowHeight: number,
): { top: number; left: number } {
  const height = lines * TIP_LINE_PX + TIP_PAD_PX;
  const below = control.bottom + TIP_GAP_PX;
  const top = below + height <= windowHeight - TIP_MARGIN_PX ? below : Math.max(TIP_MARGIN_PX, control.top - TIP_GAP_PX - height);
  const left = Math.max(TIP_MARGIN_PX, Math.min(control.left, windowWidth - Math.min(maxWidth, windowWidth) - TIP_MARGIN_PX));
  return { top, left };
}
