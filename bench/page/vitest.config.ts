// The page benchmarks run on the page's own toolchain (bench/dashboard_bench.sh links ui's packages here),
// with the page's build-time constants and its test set-up (no test reaches the network).
import preact from "@preact/preset-vite";
import { defineConfig } from "vitest/config";
import { pageDefines } from "../../ui/config/page-settings";

export default defineConfig({
  plugins: [preact()],
  define: pageDefines(),
  // The set-up file lies in ui/, outside this folder.
  server: { fs: { allow: ["../.."] } },
  test: { include: ["*_bench.test.tsx"], setupFiles: ["../../ui/src/test/setup.ts"], testTimeout: 300_000 },
});
