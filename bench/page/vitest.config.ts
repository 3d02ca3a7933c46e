// The page benchmarks run on the page's own toolchain (bench/dashboard_bench.sh links ui's packages here).
import preact from "@preact/preset-vite";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [preact()],
  test: { include: ["*_bench.test.tsx"], testTimeout: 300_000 },
});
