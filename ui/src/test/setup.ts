// Run before every test file: no test reaches the network. The page's update
// check fetches its feed; a test that wants one serves it with vi.stubGlobal.
import { beforeEach, vi } from "vitest";

beforeEach(() => {
  vi.stubGlobal("fetch", () => Promise.reject(new TypeError("no network in tests")));
});
