import { Channel, Resource, invoke } from "./bridge";

export interface CheckOptions {
  headers?: HeadersInit;
  timeout?: number;
  proxy?: string;
  target?: string;
  allowDowngrades?: boolean;
}

export interface DownloadOptions {
  headers?: HeadersInit;
  timeout?: number;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: Record<string, unknown>;
}

function headerPairs(headers?: HeadersInit): [string, string][] | undefined {
  if (!headers) return undefined;
  return Array.from(new Headers(headers).entries());
}

export class Update extends Resource {
  available = true;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: Record<string, unknown>;
  private downloadedBytes?: Resource;

  constructor(metadata: UpdateMetadata) {
    super(metadata.rid);
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  async download(onEvent?: (progress: DownloadEvent) => void, options?: DownloadOptions): Promise<void> {
    const channel = new Channel<DownloadEvent>();
    if (onEvent) channel.onmessage = onEvent;
    const bytesRid = await invoke<number>("plugin:updater|download", {
      onEvent: channel,
      rid: this.rid,
      ...options,
      headers: headerPairs(options?.headers),
    });
    this.downloadedBytes = new Resource(bytesRid);
  }

  async install(): Promise<void> {
    if (!this.downloadedBytes) throw new Error("Update.install called before Update.download");
    await invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: this.downloadedBytes.rid });
    this.downloadedBytes = undefined;
  }

  async downloadAndInstall(onEvent?: (progress: DownloadEvent) => void, options?: DownloadOptions): Promise<void> {
    const channel = new Channel<DownloadEvent>();
    if (onEvent) channel.onmessage = onEvent;
    await invoke("plugin:updater|download_and_install", {
      onEvent: channel,
      rid: this.rid,
      ...options,
      headers: headerPairs(options?.headers),
    });
  }

  async close(): Promise<void> {
    await this.downloadedBytes?.close();
    await super.close();
  }
}

export async function check(options?: CheckOptions): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {
    ...options,
    headers: headerPairs(options?.headers),
  });
  return metadata ? new Update(metadata) : null;
}
