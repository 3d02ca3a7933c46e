// Opening a web or mail link outside the page, with the system's default handler.
import { openUrl } from "../commands";

/** Completes when the shell has handed the URL on; a failure reaches the caller unchanged. */
export function open_external(url: string): Promise<void> {
  return openUrl(url);
}
