/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The hosts embed the files of dist/: index.html, assets/index.js, assets/index.css, assets/logo.png, the
// bundled fonts under their package's names and, copied from public/, the fonts' licence texts. Names are fixed (no content hashes) and nothing is split
// into extra chunks, so the embedding list never changes; scripts/check-dist.mjs fails the build when it
// would.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": new URL("./src", import.meta.url).pathname } },
  base: "/",
  // The page's secret check reads the back end's list of seed words, one copy for both.
  server: { fs: { allow: [".", "../src/bitcoin"] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/index.js",
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? "";
          if (name.endsWith(".css")) return "assets/index.css";
          if (name.endsWith(".png")) return "assets/logo.png";
          return "assets/[name][extname]";
        },
      },
    },
  },
  test: {
    environment: "node",
    testTimeout: 30_000,
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
