import { invoke } from "./bridge";

/** Restarts the application. */
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
