// How long the page's secret check takes on each key press in a field it screens, on realistic and on
// hostile texts of a field's length: the check as built into the page (web/src/lib/secretScreen.ts), run by
// node's engine and, when the system's JavaScriptCore (the window's engine) can be built against, by that
// too. Each text is changed by one character per run, as typing does (so the check's memory of the last
// verified public keys helps as it does in the page). Prints the median and the longest run, in ms.
//
//   node bench/secret_screen_page.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const root = resolve(fileURLToPath(import.meta.url), "../..");
const esbuild = createRequire(join(root, "web/package.json"))("esbuild");

const bundle = (
  await esbuild.build({
    stdin: {
      contents: `import { classifySecret, classifyNote, classifyAddressText } from "./src/lib/secretScreen";
        import { checksumHolds, lookUp, rules } from "./src/lib/seedLists";
        globalThis.secretScreen = { classifySecret, classifyNote, classifyAddressText };
        globalThis.seedLists = { checksumHolds, lookUp, rules };`,
      resolveDir: join(root, "web"),
      loader: "ts",
    },
    bundle: true,
    write: false,
    format: "iife",
    target: "es2020",
    plugins: [
      {
        name: "raw",
        setup(build) {
          build.onResolve({ filter: /\?raw$/ }, (a) => ({ path: resolve(a.resolveDir, a.path.slice(0, -4)), namespace: "raw" }));
          build.onLoad({ filter: /.*/, namespace: "raw" }, async (a) => ({
            contents: (await import("node:fs")).readFileSync(a.path, "utf8"),
            loader: "text",
          }));
        },
      },
    ],
  })
).outputFiles[0].text;

// Everyday list words only, none twelve of which make a phrase whose checksum holds: every window of them is
// tested. Built here once, and given to each engine as it is.
const everydayWords = (() => {
  new Function(bundle)();
  const { checksumHolds, lookUp, rules } = globalThis.seedLists;
  const pool = rules.everyday_words;
  let seed = 5;
  const numbers = [];
  let out = "";
  while (out.length < 4000) {
    for (;;) {
      seed = (seed * 48271) % 2147483647;
      const word = pool[seed % pool.length];
      numbers.push(lookUp(word).index[0]);
      if (![12, 15, 18, 21, 24].some((n) => numbers.length >= n && checksumHolds(numbers.slice(-n), n))) {
        out += word + " ";
        break;
      }
      numbers.pop();
    }
  }
  return out.slice(0, 4000);
})();

// The texts, built the same way in each engine.
const cases = `
const EVERYDAY = ${JSON.stringify(everydayWords)};
const repeated = (part, n) => part.repeat(Math.ceil(n / part.length)).slice(0, n);
const NOTE = "Bought in the spring of 2024 with the bonus from work; keep it for the kids and their school fund, and sell " +
  "only if the roof needs fixing. Paid to bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu, txid " +
  "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b. Call 555 0100, evenings. ";
const XPUB = "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
const CHANCE = "xpub68Gmy5EVb2LeZifakwivEoQT7Awc3YE7JtVqACv7AFF1Mb7iPN4Lwzprv2jwrScELiNLaBm8PSmjf6Ypdro21WTmxoCxPCWHuazkC7UxLBD";
const B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
let seed = 1;
const random = (n) => { let s = ""; while (s.length < n) { seed = (seed * 48271) % 2147483647; s += B58[seed % 58]; } return s; };
const CASES = [
  ["a name, 60 characters", repeated(NOTE, 60)],
  ["a label, 100 characters", repeated(NOTE, 100)],
  ["a note, 500 characters", repeated(NOTE, 500)],
  ["a paste, 4,000 characters", repeated(NOTE, 4000)],
  ["a note of ordinary list words, 4,000 characters", repeated("Keep the paper copy in the safe at home and check it every year with the family. ", 4000)],
  ["seed words with a word off the list every eleventh, 4,000", repeated("legal winner thank year wave sausage worth useful legal winner thank xyzzy ", 4000)],
  ["a note, 64 KiB", repeated(NOTE, 65536)],
  ["descriptors of xpubs, 4,000 characters", repeated("wsh(sortedmulti(2,[aaaaaaaa/48'/0'/0'/2']" + XPUB + "/<0;1>/*,[bbbbbbbb/48'/0'/0'/2']" + CHANCE + "/<0;1>/*))\\n", 4000)],
  ["xpubs, 10 KB", repeated(CHANCE + " ", 10000)],
  ["hyphenated seed words in broken rows, 4,000", repeated("legal-winner-thank-year-wave-sausage-worth-useful-legal-winner-thank. ", 4000)],
  ["seed words run together, 4,000", repeated("actionactionactionactionactionactionactionactionactionactionaction ", 4000)],
  ["everyday list words only, no phrase among them, 4,000", EVERYDAY],
  ["each word behind a label, 4,000", EVERYDAY.split(" ").map((w) => "Seed: " + w).join("\\n").slice(0, 4000)],
  ["words one letter off the list, 4,000", repeated("legl wnner thnk yeer wve sausge wrth usefl lega winer thak yelow ", 4000)],
  ["random base58, 4,000", random(4000)],
  ["WIF-shaped windows (5J5J…), 500", repeated("5J", 500)],
  ["WIF-shaped windows (5J5J…), 4,000", repeated("5J", 4000)],
];
// Each text through the screen of a key's field and through the screen of a note.
globalThis.runCases = (now, rounds) => {
  // The first check reads the word lists into their lookups.
  const first = now();
  globalThis.secretScreen.classifyNote("legal winner thank year");
  globalThis.secretScreen.classifyNote("legl winer");
  const lists = "the first check, reading the word lists: " + (now() - first).toFixed(1) + " ms\\n";
  return lists + CASES.flatMap(([what, text]) => ["classifySecret", "classifyNote"].map((screen) => {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    // One character typed at the end, or taken away, as the user types.
    const typed = i % 2 ? text : text + "a";
    const start = now();
    for (let r = 0; r < 5; r++) globalThis.secretScreen[screen](typed);
    times.push((now() - start) / 5);
  }
  times.sort((a, b) => a - b);
  return what + ", " + screen + ": median " + times[times.length >> 1].toFixed(3) + " ms, longest " + times[times.length - 1].toFixed(3) + " ms";
})).join("\\n");
};
`;

console.log("node " + process.version);
const run = new Function(bundle + cases + "return runCases;")();
console.log(run(() => performance.now(), 40));

// The window's engine: JavaScriptCore through its GLib interface (the timer is the engine's Date.now with
// five runs per measure, so figures under 0.2 ms read coarse).
const dir = mkdtempSync(join(tmpdir(), "pelto-jsc-"));
try {
  const c = join(dir, "jsc.c");
  writeFileSync(
    c,
    `#include <jsc/jsc.h>
     #include <stdio.h>
     int main(int argc, char** argv) {
       gchar* code; gsize len;
       if (!g_file_get_contents(argv[1], &code, &len, NULL)) return 1;
       JSCContext* ctx = jsc_context_new();
       JSCValue* out = jsc_context_evaluate(ctx, code, len);
       JSCException* e = jsc_context_get_exception(ctx);
       if (e) { printf("%s\\n", jsc_exception_to_string(e)); return 1; }
       gchar* s = jsc_value_to_string(out); printf("%s\\n", s); return 0;
     }`,
  );
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "javascriptcoregtk-4.1"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", ["-O2", "-o", join(dir, "jsc"), c, ...flags]);
  const script = join(dir, "run.js");
  writeFileSync(script, bundle + cases + "runCases(() => Date.now(), 40);");
  console.log("\nJavaScriptCore (the window's engine)");
  console.log(execFileSync(join(dir, "jsc"), [script], { encoding: "utf8" }).trim());
} catch (e) {
  console.log(`\nJavaScriptCore not measured: ${e.message.split("\n")[0]}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
