import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";
import { resolve } from "node:path";
import { pageDefines } from "./config/page-settings";

// The shell serves the build output from the embedded asset store under
// fixed names: the page document (public/index.html, copied as it is) refers
// to the script module and the stylesheet by them, and the binding modules
// import the script module as "./main-9rqriXox.js" (the bridge they take,
// bindings/bridge.ts, is built into it). The binding modules are entries of their own, so the
// relaunch and updater modules exist although no page path imports them.
const entryNames: Record<string, string> = {
  main: "assets/main-9rqriXox.js",
  app: "assets/app-m4pxrFb1.js",
  autostart: "assets/dist-js-BDBQcqDF.js",
  opener: "assets/dist-js-D4lLjJG9.js",
  process: "assets/dist-js-CFHZgRXR.js",
  updater: "assets/dist-js-D7XYa9G_.js",
};

export default defineConfig({
  plugins: [preact()],
  base: "/",
  // The build settings shared with the core (see config/page-settings.ts).
  define: pageDefines(),
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: false,
    target: "es2021",
    rollupOptions: {
      input: {
        main: resolve(__dirname, "src/main.tsx"),
        app: resolve(__dirname, "src/bindings/app.ts"),
        autostart: resolve(__dirname, "src/bindings/autostart.ts"),
        opener: resolve(__dirname, "src/bindings/opener.ts"),
        process: resolve(__dirname, "src/bindings/process.ts"),
        updater: resolve(__dirname, "src/bindings/updater.ts"),
      },
      preserveEntrySignatures: "strict",
      output: {
        // The bridge the binding modules import stays in the script module.
        manualChunks: (id) => (/\/src\/(main\.tsx|ipc\.ts|bindings\/bridge\.ts)$/.test(id) ? "main" : undefined),
        entryFileNames: (chunk) => {
          const name = entryNames[chunk.name];
          if (!name) throw new Error(`unexpected entry ${chunk.name}`);
          return name;
        },
        chunkFileNames: (chunk) => {
          throw new Error(`unexpected shared chunk ${chunk.name}: keep shared code in the main module`);
        },
        assetFileNames: (asset) => {
          const n = asset.names?.[0] ?? asset.name ?? "";
          if (n.endsWith(".css")) return "assets/main-DgvBnqNB.css";
          return "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    globals: true,
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "config/**/*.test.ts"],
    setupFiles: ["src/test/setup.ts"],
    // Component tests over large lists run several seconds on a loaded two-core machine.
    testTimeout: 30_000,
  },
});
