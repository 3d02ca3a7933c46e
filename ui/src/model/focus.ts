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
