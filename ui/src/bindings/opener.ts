import { invoke } from "./bridge";

/** Opens an address with the system's default handler (or `openWith`). */
export async function openUrl(url: string | URL, openWith?: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url: String(url), with: openWith });
}
