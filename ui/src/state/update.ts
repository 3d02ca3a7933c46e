// The update check: the automatic daily check behind UpdatePill and the
// manual check of the settings screen. Part of the settings slice.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import * as commands from "../commands";
import { versionFeedUrl, webHost } from "../config";
import {
  auto_check_due,
  auto_offer,
  check_failure_text,
  download_page,
  manual_check_text,
  offer_from_feed,
  offers_update,
  openable_offer_url,
  update_state,
  type UpdateOffer,
} from "../model/update";
import type { PageStore } from "./storage";

/** The first automatic check follows this long after the version is known… */
export const FIRST_CHECK_MS = 10_000;
/** …and then one every 6 h. */
export const CHECK_EVERY_MS = 6 * 60 * 60 * 1000;

/** Asks the maker's feed, bypassing every cache; throws on a failed answer. */
export async function fetch_version_feed(): Promise<UpdateOffer> {
  const response = await fetch(versionFeedUrl, { cache: "no-store" });
  if (response.status < 200 || response.status > 299) throw new Error(`Update server returned ${response.status}`);
  return offer_from_feed(await response.json(), commands.getPlatform().platform, download_page(webHost));
}

export interface UpdateCheck {
  updateChecking: boolean;
  updateStatus: string;
  /** The offer UpdatePill shows; null while hidden. */
  updateNotice: UpdateOffer | null;
  check_for_updates(): Promise<void>;
  dismiss_update(): void;
  /** The pill's "Get update": opens the download page (when it is the maker's), then dismisses. */
  get_update(): void;
}

export function useUpdateCheck(store: PageStore, appVersion: string): UpdateCheck {
  const [updateChecking, setChecking] = useState(false);
  const [updateStatus, setStatus] = useState("");
  const [updateNotice, setNotice] = useState<UpdateOffer | null>(null);
  const version = useRef(appVersion);
  version.current = appVersion;
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const readState = useCallback(() => update_state(store.readJson("tolvaUpdateCheck")), [store]);

  const auto_update_check = useCallback(async () => {
    if (!auto_check_due(readState(), Date.now())) return;
    store.writeJson("tolvaUpdateCheck", { ...readState(), lastCheckedAt: Date.now() });
    try {
      const offer = await fetch_version_feed();
      if (alive.current && auto_offer(offer, version.current, readState().dismissedVersion)) setNotice(offer);
    } catch {
      // Silent: the next attempt comes a day later.
    }
  }, [store, readState]);

  const known = appVersion !== "";
  useEffect(() => {
    if (!known) return;
    const first = setTimeout(() => void auto_update_check(), FIRST_CHECK_MS);
    const every = setInterval(() => void auto_update_check(), CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [known, auto_update_check]);

  const check_for_updates = useCallback(async () => {
    setChecking(true);
    setStatus("");
    try {
      const offer = await fetch_version_feed();
      const v = version.current;
      setStatus(manual_check_text(offer, v));
      if (offers_update(offer, v)) {
        const url = openable_offer_url(offer.url, webHost);
        if (url !== "") await commands.openUrl(url);
      }
    } catch (e) {
      if (alive.current) setStatus(check_failure_text(e));
    } finally {
      if (alive.current) setChecking(false);
    }
  }, []);

  const noticeRef = useRef(updateNotice);
  noticeRef.current = updateNotice;
  const dismiss_update = useCallback(() => {
    const notice = noticeRef.current;
    if (!notice) return;
    store.writeJson("tolvaUpdateCheck", { ...readState(), dismissedVersion: notice.version });
    setNotice(null);
  }, [store, readState]);

  const get_update = useCallback(() => {
    const notice = noticeRef.current;
    if (!notice) return;
    const url = openable_offer_url(notice.url, webHost);
    if (url !== "") commands.openUrl(url).catch(() => {});
    dismiss_update();
  }, [dismiss_update]);

  return { updateChecking, updateStatus, updateNotice, check_for_updates, dismiss_update, get_update };
}
