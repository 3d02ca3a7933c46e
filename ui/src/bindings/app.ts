import { invoke } from "./bridge";

/** The application's version text ("0.9.14"). */
export async function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
