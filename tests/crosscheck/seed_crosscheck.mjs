// Cross-checks the secret screens of both sides against independent libraries: @scure/bip39 makes random
// phrases of every Latin-script word list, their checksum holding, and @scure/bip32 and @scure/btc-signer make
// random extended private keys and WIF keys. Each is written in one of the layouts people write them in
// (numbered, in a table, behind a label on each word, as JSON, joined by signs, without accents, as four-letter
// starts, as list numbers; a key in groups between joiners, behind "part 1:" labels, percent-encoded), and
// both the back end's screens (the tool) and the page's (web/src/lib/secretScreen.ts, bundled) must refuse it
// as what it is, in a key's field and in a note. The same phrase with its last word changed so that the
// checksum fails must then get the same answer from both sides, whatever it is.
// Usage: node seed_crosscheck.mjs <path of pelto_crosscheck_seed> [phrases per list] [seed]
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { entropyToMnemonic, validateMnemonic } from '@scure/bip39';
import { HDKey } from '@scure/bip32';
import { WIF } from '@scure/btc-signer';
import { seededRandom } from './seeded_random.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const tool = process.argv[2];
const COUNT = Number(process.argv[3] ?? process.env.SEED_CROSSCHECK_COUNT ?? 300);
const SEED = Number(process.argv[4] ?? process.env.SEED_CROSSCHECK_SEED ?? 20261217);
if (!tool) {
  console.error('usage: node seed_crosscheck.mjs <screen tool> [phrases per list] [seed]');
  process.exit(2);
}
const { rand, int, pick, bytes } = seededRandom(SEED);

// The page's screens, as the page is built from them.
const esbuild = createRequire(path.join(root, 'web/package.json'))('esbuild');
const bundle = (
  await esbuild.build({
  stdin: {
    contents: `import { classifySecret, classifyNote } from "./src/lib/secretScreen";
      globalThis.pageScreens = { classifySecret, classifyNote };`,
    resolveDir: path.join(root, 'web'),
    loader: 'ts',
  },
  bundle: true,
  write: false,
  format: 'iife',
  plugins: [
    {
      name: 'raw',
      setup(build) {
        build.onResolve({ filter: /\?raw$/ }, (a) => ({ path: path.resolve(a.resolveDir, a.path.slice(0, -4)), namespace: 'raw' }));
        build.onLoad({ filter: /.*/, namespace: 'raw' }, (a) => ({ contents: readFileSync(a.path, 'utf8'), loader: 'text' }));
      },
    },
  ],
  })
).outputFiles[0].text;
new Function(bundle)();
const { classifySecret, classifyNote } = globalThis.pageScreens;
const LETTER = { seed: 's', wif: 'w', xprv: 'x' };
const page = (text) => (LETTER[classifySecret(text)] ?? '-') + (LETTER[classifyNote(text)] ?? '-');

const LISTS = ['english', 'spanish', 'french', 'italian', 'portuguese', 'czech'];
const wordlists = Object.fromEntries(
  await Promise.all(LISTS.map(async (l) => [l, (await import(`@scure/bip39/wordlists/${l}.js`)).wordlist])),
);
const plain = (w) => w.normalize('NFKD').replace(/[\u0300-\u036f]/g, '');
const ordinal = (n) => `${n}${n % 10 === 1 && n !== 11 ? 'st' : n % 10 === 2 && n !== 12 ? 'nd' : n % 10 === 3 && n !== 13 ? 'rd' : 'th'}`;

// The ways a phrase is written down, each from its words (as the list spells them) and its list numbers.
const LAYOUTS = {
  'one line': (w) => w.join(' '),
  'numbered lines': (w) => w.map((x, i) => `${i + 1}. ${x}`).join('\n'),
  'one word a line': (w) => w.join('\n'),
  'commas, accents composed': (w) => w.map((x) => x.normalize('NFC')).join(', '),
  'slashes': (w) => w.join(' / '),
  'a Markdown table': (w) => `| # | word |\n|---|---|\n${w.map((x, i) => `| ${i + 1} | ${x} |`).join('\n')}`,
  'Seed N: labels': (w) => w.map((x, i) => `Seed ${i + 1}: ${x}`).join('\n'),
  'Word #N labels': (w) => w.map((x, i) => `Word #${i + 1}: ${x}`).join('\n'),
  'ordinal labels': (w) => w.map((x, i) => `${ordinal(i + 1)} word: ${x}`).join('\n'),
  'JSON objects': (w) => JSON.stringify(w.map((x, i) => ({ n: i + 1, word: x }))),
  'an HTML list': (w) => `<ol>${w.map((x) => `<li>${x}</li>`).join('')}</ol>`,
  'hyphen pairs': (w) => w.map((x, i) => x + (i % 2 === 0 ? '-' : ' ')).join(''),
  'capitals without accents': (w) => w.map((x) => plain(x).toUpperCase()).join(' '),
  'four-letter starts': (w) => w.map((x) => plain(x).slice(0, 4).toUpperCase()).join(' '),
  'in a sentence': (w) => `my backup words are ${w.join(' ')}, on paper in the box`,
  'list numbers': (w, numbers) => numbers.map((n) => String(n).padStart(4, '0')).join(''),
};
// List numbers run together are read for phrases of 12 and 24 words, as signing devices keep them.
const layoutsFor = (count) => Object.keys(LAYOUTS).filter((name) => name !== 'list numbers' || count === 12 || count === 24);

const cases = []; // {what, text, want: two letters or null for "both sides alike"}
for (const list of LISTS) {
  const wordlist = wordlists[list];
  for (let i = 0; i < COUNT; i++) {
    const entropy = bytes(pick([16, 20, 24, 28, 32]));
    const words = entropyToMnemonic(entropy, wordlist).split(' ');
    const numbers = words.map((w) => wordlist.indexOf(w));
    const layout = pick(layoutsFor(words.length));
    cases.push({ what: `a ${list} phrase of ${words.length} words, ${layout}`, text: LAYOUTS[layout](words, numbers), want: 'ss' });
    // The last word changed so that the checksum fails.
    let wrong;
    do wrong = [...words.slice(0, -1), pick(wordlist)];
    while (validateMnemonic(wrong.join(' '), wordlist));
    const wrongNumbers = wrong.map((w) => wordlist.indexOf(w));
    cases.push({ what: `a ${list} phrase of ${words.length} words, its checksum failing, ${layout}`, text: LAYOUTS[layout](wrong, wrongNumbers), want: null });
  }
}

// Keys split as people split them.
const JOINERS = [' ', '\n', '-', '.', '_', ', ', '/', '\u2013', '\u2014', ' \u00b7 ', '\u200b'];
const split = (key) => {
  const size = pick([4, 5, 8, 13]);
  const joiner = pick(JOINERS);
  const parts = [];
  for (let at = 0; at < key.length; at += size) parts.push(key.slice(at, at + size));
  return parts.join(joiner);
};
const KEY_FORMS = {
  'in groups': split,
  'in two labelled parts': (key) => `part 1: ${key.slice(0, 30)}\npart 2: ${key.slice(30)}`,
  'percent-encoded': (key) => [...key].map((c) => (rand() < 0.5 ? `%${c.charCodeAt(0).toString(16).toUpperCase()}` : c)).join(''),
};
for (let i = 0; i < COUNT; i++) {
  const master = HDKey.fromMasterSeed(bytes(32));
  const form = pick(Object.keys(KEY_FORMS));
  cases.push({ what: `an extended private key ${form}`, text: KEY_FORMS[form](master.privateExtendedKey), want: 'xx' });
  cases.push({ what: `its extended public key ${form}`, text: KEY_FORMS[form](master.publicExtendedKey), want: '--' });
  const wif = WIF().encode(master.privateKey);
  const wifForm = pick(Object.keys(KEY_FORMS));
  cases.push({ what: `a WIF key ${wifForm}`, text: KEY_FORMS[wifForm](wif), want: 'ww' });
}

const run = spawnSync(tool, [], { input: cases.map((c) => c.text).join('\0') + '\0', maxBuffer: 1 << 28 });
if (run.status !== 0) {
  console.error(`the screen tool failed: ${run.stderr}`);
  process.exit(1);
}
const back = run.stdout.toString().split('\n');
let passed = 0;
let failed = 0;
const shown = new Map();
cases.forEach((c, i) => {
  const front = page(c.text);
  const ok = c.want === null ? front === back[i] : front === c.want && back[i] === c.want;
  if (ok) {
    passed++;
    return;
  }
  failed++;
  const seen = shown.get(c.what) ?? 0;
  shown.set(c.what, seen + 1);
  if (seen < 3) console.log(`FAIL ${c.what}: back end ${back[i]}, page ${front}, wanted ${c.want ?? 'both alike'}\n  ${JSON.stringify(c.text)}`);
});
console.log(`seed ${SEED}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
