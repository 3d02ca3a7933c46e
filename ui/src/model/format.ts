// The page's formatters: sizes in decimal units, file ages, counts and failures.

const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"];

/** "1.5 KB": one decimal at most, the unit chosen before rounding (999,950 is "1000 KB"). */
export function formatBytes(amount: number | null | undefined): string {
  if (typeof amount !== "number" || !Number.isFinite(amount) || amount === 0) return "0 B";
  const magnitude = Math.abs(amount);
  // Compared against the powers, not by logarithms: ln(10^6)/ln(1000) falls just short of 2.
  let u = 0;
  while (u < UNITS.length - 1 && magnitude >= 1000 ** (u + 1)) u++;
  // toFixed rounds the quotient's exact binary value: an exact half (1.25) rounds up,
  // while 1.45, held just below the half, rounds down.
  const value = Number.parseFloat((magnitude / 1000 ** u).toFixed(1));
  return `${amount < 0 ? "-" : ""}${value} ${UNITS[u]}`;
}

const DAY = 86_400;

/** "today", "5 days old", "3 months old", "1 year old" for a Unix time in seconds; "" for none. */
export function formatAge(seconds: number | null | undefined, nowSeconds: number = Date.now() / 1000): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds === 0) return "";
  const days = Math.floor((nowSeconds - seconds) / DAY);
  if (days < 1) return "today";
  if (days === 1) return "1 day old";
  if (days < 60) return `${days} days old`;
  if (days < 365) return `${Math.floor(days / 30)} months old`;
  const years = Math.floor(days / 365);
  return years === 1 ? "1 year old" : `${years} years old`;
}

/** "1 item", "20,001 items": the count in the user's number format and the word, with an "s" unless it is 1. */
export function count_text(n: number, word: string, locale?: string): string {
  return `${n.toLocaleString(locale)} ${word}${n === 1 ? "" : "s"}`;
}

/** The text of a failure: an Error's message, else the value as it is (the commands reject with bare text). */
export function error_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
