// The update check's rules: comparing versions, reading the feed's offer,
// which download address may be opened, and the once-a-day gate kept in
// "tolvaUpdateCheck".
import { error_text } from "./format";

/** True when `a` is a newer version than `b`; a part that is not a number counts as 0. */
export function compare_versions(a: string, b: string): boolean {
  const parts = (v: string) =>
    String(v)
      .split(".")
      .map((p) => {
        const n = Number(p);
        return Number.isFinite(n) ? n : 0;
      });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

export interface UpdateOffer {
  /** Dotted digits ("0.10.0"), or empty when the feed named no usable version. */
  version: string;
  url: string;
}

const DOTTED = /^\d+(\.\d+)*$/;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The maker's download page, for a platform the feed has no entry for. */
export function download_page(webHost: string): string {
  return `${webHost}/download`;
}

/**
 * The offer of a feed for this platform ("macos", "linux"): its version,
 * and the download page of the platform's entry when that is given. Without
 * one, macOS takes the top-level page (the feed's own default, a macOS
 * download); any other platform the maker's download page, never that. The
 * feed comes from the network, so a version that is not dotted digits is no
 * version at all.
 */
export function offer_from_feed(feed: unknown, platform: string, downloadPage: string): UpdateOffer {
  const f = isRecord(feed) ? feed : {};
  const version = typeof f.version === "string" && DOTTED.test(f.version) ? f.version : "";
  const platforms = isRecord(f.platforms) ? f.platforms : {};
  const entry = platform !== "" && Object.hasOwn(platforms, platform) && isRecord(platforms[platform]) ? platforms[platform] : {};
  const platformUrl = typeof entry.url === "string" ? entry.url : "";
  const topUrl = typeof f.url === "string" ? f.url : "";
  const fallback = platform === "macos" ? topUrl : downloadPage;
  return { version, url: platformUrl !== "" ? platformUrl : fallback };
}

/**
 * The offer's address when the page may open it: a secure address on the
 * maker's own host (the host the feed itself comes from); else empty. The
 * feed must not be able to send the user anywhere else.
 */
export function openable_offer_url(url: string, webHost: string): string {
  let target: URL;
  let host: URL;
  try {
    target = new URL(url);
    host = new URL(webHost);
  } catch {
    return "";
  }
  if (target.protocol !== "https:" || host.protocol !== "https:") return "";
  if (target.origin !== host.origin || target.username !== "" || target.password !== "") return "";
  return target.href;
}

/** Why a manual check could not give an answer; empty when it can. */
export function unanswerable_reason(offer: UpdateOffer, appVersion: string): string {
  if (offer.version === "") return "the update server did not name a valid version.";
  if (appVersion === "") return "this app's version is not known yet. Try again in a moment.";
  return "";
}

/** The manual check found a newer version: it says so and opens the download page. */
export function offers_update(offer: UpdateOffer, appVersion: string): boolean {
  return unanswerable_reason(offer, appVersion) === "" && compare_versions(offer.version, appVersion);
}

/** The line the manual check shows for an offer it could compare. */
export function manual_check_text(offer: UpdateOffer, appVersion: string): string {
  const reason = unanswerable_reason(offer, appVersion);
  if (reason !== "") return `Could not check for updates: ${reason}`;
  if (offers_update(offer, appVersion)) return `Version ${offer.version} is available.`;
  return `You are running the latest version (v${appVersion}).`;
}

/** The failure line of a manual check. */
export function check_failure_text(error: unknown): string {
  return `Could not check for updates: ${error_text(error)}`;
}

/** Whether the automatic check shows this offer. */
export function auto_offer(offer: UpdateOffer, appVersion: string, dismissedVersion: string | undefined): boolean {
  return offer.version !== "" && compare_versions(offer.version, appVersion) && offer.version !== dismissedVersion;
}

// --- "tolvaUpdateCheck" ---

export interface UpdateCheckState {
  lastCheckedAt?: number;
  dismissedVersion?: string;
  /** Fields this page does not know are written back as they were. */
  [other: string]: unknown;
}

/** The stored record; anything that is not an object reads as empty. */
export function update_state(stored: unknown): UpdateCheckState {
  return isRecord(stored) ? { ...stored } : {};
}

export const AUTO_CHECK_GAP_MS = 24 * 60 * 60 * 1000;

/** The automatic check asks the feed at most once per 24 h, a failed ask included. */
export function auto_check_due(state: UpdateCheckState, now: number): boolean {
  const last = state.lastCheckedAt;
  if (typeof last !== "number" || !Number.isFinite(last) || last === 0) return true;
  return now - last >= AUTO_CHECK_GAP_MS;
}
