// Fails the build unless dist/ holds exactly the four files the hosts embed, the bundled font files and
// the fonts' licence texts, which must travel with them.
import { readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const root = new URL("../dist/", import.meta.url).pathname;
const expected = [
  "assets/index.css",
  "assets/index.js",
  "assets/inter-OFL.txt",
  "assets/jetbrains-mono-OFL.txt",
  "assets/logo.png",
  "index.html",
];

function walk(dir) {
  return readdirSync(dir).flatMap((entry) => {
    const full = join(dir, entry);
    return statSync(full).isDirectory() ? walk(full) : [relative(root, full)];
  });
}

// The bundled typefaces keep their package's file names (Latin subsets only).
const font = /^assets\/(inter|jetbrains-mono)-latin-[0-9]+-normal\.woff2?$/;
const found = walk(root)
  .filter((f) => !font.test(f))
  .sort();
if (JSON.stringify(found) !== JSON.stringify(expected)) {
  console.error(`dist/ must hold exactly ${expected.join(", ")}; found ${found.join(", ")}`);
  process.exit(1);
}
