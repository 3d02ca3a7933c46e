// The settings screen's texts built from state: the two support mails, the
// index count line and the cleaning history as shown and as copied.
import { formatBytes } from "./format";
import type { CleanHistoryEntry, CleanHistoryItem } from "./history";

/** The version named in the mails: "unknown" until it has been read. */
export function mail_version(appVersion: string): string {
  return appVersion === "" ? "unknown" : appVersion;
}

/** Leaves letters, digits and - _ . ! ~ * ' ( ) as they are; everything else as UTF-8 percent forms. */
export function percent_encode(text: string): string {
  return encodeURIComponent(text);
}

export function support_mail_url(address: string, appVersion: string): string {
  return `mailto:${address}?subject=${percent_encode(`Tolva support (v${mail_version(appVersion)})`)}`;
}

/** `system` is the platform's own name and version ("macOS"; "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"). */
export function problem_mail_url(
  address: string,
  appVersion: string,
  lastError: string,
  cleans: number,
  system: string,
): string {
  const v = mail_version(appVersion);
  const body = [
    `Version: ${v}`,
    `System: ${system === "" ? "unknown" : system}`,
    `Last error: ${lastError === "" ? "none" : lastError}`,
    `Cleans so far: ${cleans}`,
    "",
    "What happened:",
    "",
  ].join("\n");
  return `mailto:${address}?subject=${percent_encode(`Tolva problem (v${v})`)}&body=${percent_encode(body)}`;
}

/** " 12,345 folders measured so far." in the user's number format; empty for none. */
export function indexed_count_text(indexedDirs: number, locale?: string): string {
  if (!(indexedDirs > 0)) return "";
  return ` ${indexedDirs.toLocaleString(locale)} folders measured so far.`;
}

// --- the cleaning history ---

export type HistoryItemView = CleanHistoryItem;

/** A stored entry as the card reads it (the count of what was left in place is not shown). */
export type HistoryEntryView = Omit<CleanHistoryEntry, "failed">;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The stored history as the card shows it; what is not an entry is passed over. */
export function history_entries(history: readonly unknown[]): HistoryEntryView[] {
  const out: HistoryEntryView[] = [];
  for (const e of history) {
    if (typeof e !== "object" || e === null) continue;
    const r = e as Record<string, unknown>;
    const items = Array.isArray(r.items) ? r.items : [];
    out.push({
      at: typeof r.at === "string" ? r.at : "",
      freedBytes: num(r.freedBytes),
      trashedBytes: num(r.trashedBytes),
      items: items
        .filter((i): i is Record<string, unknown> => typeof i === "object" && i !== null && typeof (i as { path?: unknown }).path === "string")
        .map((i) => ({ path: i.path as string, mode: i.mode === "trash" ? "trash" : "deleted" })),
    });
  }
  return out;
}

/** "1.5 GB freed · 300 MB to Trash"; the Trash part only when something went there. */
export function history_size_text(entry: HistoryEntryView): string {
  const freed = `${formatBytes(entry.freedBytes)} freed`;
  return entry.trashedBytes > 0 ? `${freed} · ${formatBytes(entry.trashedBytes)} to Trash` : freed;
}

export function history_mode_word(mode: HistoryItemView["mode"]): string {
  return mode === "trash" ? "Trash" : "Deleted";
}

/** Copy list: "Deleted\t/path" lines joined by line feeds, none at the end. */
export function history_copy_text(entry: HistoryEntryView): string {
  return entry.items.map((i) => `${history_mode_word(i.mode)}\t${i.path}`).join("\n");
}

/** The entry's time in the user's date-and-time format; the stored text when it is not a time. */
export function history_date_text(at: string, locale?: string): string {
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? at : d.toLocaleString(locale);
}
