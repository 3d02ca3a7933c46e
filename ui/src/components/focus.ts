// The keyboard's focus across the page: a dialog takes it, holds it and
// gives it back; a new screen puts it on its heading; a control that goes
// away hands it to its neighbour. Without these the focus falls to the
// page's body, where a screen reader says nothing and Tab starts over.
import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { modal_key_action, neighbour_index, next_focus } from "../model/focus";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

/** The controls inside `root` that Tab reaches, in the page's order. */
export function focusables(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest("[inert]"));
}

/** The current screen's heading, which takes the focus when nothing nearer can. */
export function focus_heading(): void {
  document.querySelector<HTMLElement>(".panel-title h1")?.focus();
}

/** Whether a dialog (or the tour) is open. */
export function modal_open(): boolean {
  return open.length > 0;
}

interface OpenModal {
  card: RefObject<HTMLElement>;
  onEscape: RefObject<(() => void) | undefined>;
}

/** A focus the keyboard moved; the option is newer than the DOM types here know. */
const KEYBOARD_FOCUS = { focusVisible: true } as FocusOptions;

/** The dialogs open now, the one on top last: keys go to it alone. */
const open: OpenModal[] = [];

/**
 * The opener of a dialog that closed while its opener was switched off (the
 * review's Clean, busy while the running apps are checked): a dialog that
 * opens next, with the focus parked on the heading, goes back to it.
 */
let handedOn: HTMLElement | null = null;

const parked = (el: Element | null) => !el || el === document.body || el.matches(".panel-title h1");

function onKey(e: KeyboardEvent) {
  const top = open[open.length - 1];
  const card = top?.card.current;
  if (!card) return;
  const action = modal_key_action(e.key, top.onEscape.current !== undefined);
  if (action === null) return;
  e.preventDefault();
  e.stopPropagation();
  if (action === "close") {
    top.onEscape.current?.();
    return;
  }
  const controls = focusables(card);
  const at = controls.indexOf(document.activeElement as HTMLElement);
  // Moved by the keyboard: drawn as keyboard focus, whatever moved it before.
  controls[next_focus(at, controls.length, e.shiftKey)]?.focus(KEYBOARD_FOCUS);
}

/** Sets `inert` on everything beside `layer` on its way up to the body; returns what it set. */
function make_inert(layer: HTMLElement): HTMLElement[] {
  const set: HTMLElement[] = [];
  for (let node: HTMLElement = layer; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || !(sibling instanceof HTMLElement) || sibling.hasAttribute("inert")) continue;
      sibling.setAttribute("inert", "");
      set.push(sibling);
    }
  }
  return set;
}

export interface ModalOptions {
  /** The control that takes the focus when the dialog opens; else its first control. */
  initial?: RefObject<HTMLElement>;
  /** Escape runs it; without it Escape does nothing. */
  onEscape?: () => void;
}

/**
 * Holds the focus in an open dialog: `layer` covers the window (what lies
 * beside it is made inert, out of reach of the keyboard, the pointer and
 * assistive technology), `card` holds the controls Tab and Shift+Tab go
 * round. On closing, the focus goes back to the control that had it when the
 * dialog opened, or to the screen's heading when that control is gone.
 */
export function useModal(layer: RefObject<HTMLElement>, card: RefObject<HTMLElement>, options: ModalOptions = {}): void {
  const onEscape = useRef(options.onEscape);
  onEscape.current = options.onEscape;
  const initial = options.initial;

  useLayoutEffect(() => {
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const opener = handedOn?.isConnected && parked(active) ? handedOn : active;
    handedOn = null;
    const entry: OpenModal = { card, onEscape };
    if (open.length === 0) window.addEventListener("keydown", onKey, true);
    open.push(entry);
    const inert = layer.current ? make_inert(layer.current) : [];
    const first = initial?.current ?? (card.current ? focusables(card.current)[0] : undefined);
    first?.focus();
    return () => {
      open.splice(open.indexOf(entry), 1);
      if (open.length === 0) window.removeEventListener("keydown", onKey, true);
      for (const el of inert) el.removeAttribute("inert");
      if (opener && opener.isConnected && opener !== document.body && focusables(document.body).includes(opener)) opener.focus();
      else {
        if (opener?.isConnected && (opener as HTMLButtonElement).disabled === true) handedOn = opener;
        if (!modal_open()) focus_heading();
      }
    };
  }, []);
}

/**
 * Puts the focus on the screen's heading each time `screen` changes, unless
 * a dialog holds it. The heading is drawn anew for each screen (its key), so
 * assistive technology announces it.
 */
export function useScreenFocus(screen: string, heading: RefObject<HTMLElement>): void {
  const shown = useRef(screen);
  useLayoutEffect(() => {
    if (shown.current === screen) return;
    shown.current = screen;
    if (!modal_open()) heading.current?.focus();
  }, [screen]);
}

/**
 * The control beside the place a lost control held, looked for in `from` (its
 * row) first, then further out within `root`; `before` tells whether a
 * control lies in front of that place.
 */
function neighbour(root: Element, from: Element, before: (el: HTMLElement) => boolean): HTMLElement | null {
  for (let box: Element | null = from; box && root.contains(box); box = box.parentElement) {
    const controls = focusables(box);
    const ahead = controls.filter(before).length;
    const i = neighbour_index(ahead, controls.length - ahead);
    if (i >= 0) return controls[i];
  }
  return null;
}

/** Whether `node` lies in front of `ref` in the page's order. */
const lies_before = (node: Node, ref: Node) => (ref.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;

/**
 * When the control that has the focus goes away or is switched off, hands the
 * focus to its neighbour in the same row or list (the one after it, else the
 * one before), else to the screen's heading.
 */
export function useFocusKeeper(root: RefObject<HTMLElement>): void {
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    let last: HTMLElement | null = null;
    const onFocus = (e: FocusEvent) => {
      if (e.target instanceof HTMLElement && el.contains(e.target)) last = e.target;
    };
    // A focus the user moved off (a click on the page's background) is
    // forgotten, so that a row scrolled out of the windowed list later does
    // not pull it back. Looked at once the page has settled, as a control
    // that goes away may also report losing the focus.
    const onBlur = (e: FocusEvent) => {
      const left = e.target;
      setTimeout(() => {
        if (left !== last || !(left instanceof HTMLElement)) return;
        if (left.isConnected && (left as HTMLButtonElement).disabled !== true && document.activeElement !== left) last = null;
      }, 0);
    };
    const observer = new MutationObserver((records) => {
      const lost = last;
      if (!lost) return;
      const off = lost.isConnected && (lost as HTMLButtonElement).disabled === true;
      const active = document.activeElement;
      if (!off && active && active !== document.body && active.isConnected) return;
      let target: HTMLElement | null = null;
      if (off) {
        // Still there but switched off while busy; inside a dialog the
        // neighbour is one of the dialog's own.
        const within = lost.closest('[role="dialog"]') ?? el;
        target = neighbour(within, lost.parentElement ?? el, (c) => lies_before(c, lost));
      } else if (!lost.isConnected) {
        const record = records.find((r) => [...r.removedNodes].some((n) => n === lost || n.contains(lost)));
        const parent = record?.target;
        if (record && parent instanceof Element && parent.isConnected) {
          const next = record.nextSibling?.isConnected ? record.nextSibling : null;
          // In front of the place: what precedes the node that now follows it,
          // or, at the end of its parent, what lies inside or before the parent.
          const before = next
            ? (c: HTMLElement) => lies_before(c, next) && !c.contains(next)
            : (c: HTMLElement) => parent.contains(c) || lies_before(c, parent);
          target = neighbour(parent.closest('[role="dialog"]') ?? el, parent, before);
        }
      } else return;
      last = null;
      if (target) target.focus();
      else if (!modal_open()) focus_heading();
    });
    document.addEventListener("focusin", onFocus);
    document.addEventListener("focusout", onBlur);
    observer.observe(el, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
    return () => {
      document.removeEventListener("focusin", onFocus);
      document.removeEventListener("focusout", onBlur);
      observer.disconnect();
    };
  }, []);
}
