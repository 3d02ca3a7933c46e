// Names and paths read from disk can hold characters that draw nothing or
// change the order of what follows: a name "evil" RLO "gpj.exe" would be
// drawn as "evilexe.jpg". They are drawn with those characters shown as
// marks, so the text reads in its stored order; the stored value is never
// changed, only its drawing.

/** Direction controls, zero-width characters, the byte order mark, and control characters. */
const HIDDEN = /[\u0000-\u001F\u007F-\u009F\u061C\u200B\u200E\u200F\u202A-\u202E\u2060\u2066-\u2069\uFEFF]/gu;

export type TextPart = { kind: "text"; text: string } | { kind: "mark"; text: string };

/** "U+202E" for a hidden character. */
function code_of(ch: string): string {
  return "U+" + ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0");
}

/** The text split into plain runs and marks, one mark per hidden character, in stored order. */
export function disk_text_parts(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let at = 0;
  for (const m of text.matchAll(HIDDEN)) {
    if (m.index > at) parts.push({ kind: "text", text: text.slice(at, m.index) });
    parts.push({ kind: "mark", text: code_of(m[0]) });
    at = m.index + m[0].length;
  }
  if (at < text.length || parts.length === 0) parts.push({ kind: "text", text: text.slice(at) });
  return parts;
}

/** The same as one plain text, each mark written "<U+202E>": for tooltips, which cannot style a mark. */
export function disk_text_plain(text: string): string {
  return disk_text_parts(text)
    .map((p) => (p.kind === "mark" ? `<${p.text}>` : p.text))
    .join("");
}

/**
 * The tooltip of a part's name that may be cut: its path, which ends in the
 * name; a name the path does not end in (a ref in a repository, a device's
 * backup) comes whole before the path.
 */
export function name_tooltip(name: string, path: string): string {
  const plainPath = disk_text_plain(path);
  return path === name || path.endsWith(`/${name}`) ? plainPath : `${disk_text_plain(name)}\n${plainPath}`;
}
