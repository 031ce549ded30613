// The BIP 39 word lists of Latin script and the rules that the seed-phrase finders of the page and of the back
// end share: both read the same files (src/bitcoin/seed_screen, each list as the standard publishes it, and
// rules.json), so that the two cannot drift.
import czech from "../../../src/bitcoin/seed_screen/czech.txt?raw";
import english from "../../../src/bitcoin/seed_screen/english.txt?raw";
import french from "../../../src/bitcoin/seed_screen/french.txt?raw";
import italian from "../../../src/bitcoin/seed_screen/italian.txt?raw";
import portuguese from "../../../src/bitcoin/seed_screen/portuguese.txt?raw";
import spanish from "../../../src/bitcoin/seed_screen/spanish.txt?raw";
import rulesJson from "../../../src/bitcoin/seed_screen/rules.json";
import { sha256FirstByte } from "./checksums";

const LIST_TEXTS: Record<string, string> = { english, spanish, french, italian, portuguese, czech };

export const rules = rulesJson;
export const LISTS = rules.word_lists.length;
export const ENGLISH = 0;
const LIST_SIZE = 2048;
/** Longer words are in no list and are never read as misspelt (the back end's kLongestKey). */
export const LONGEST_KEY = 12;

/** What the lists say of a word written in small letters without accents. */
export interface Word {
  /** Its place in each list, or -1. */
  index: number[];
  /** The word of each list whose unique start it is (itself included), or -1. */
  start: number[];
  /** An English word that ordinary sentences are made of ("you", "can"). */
  everyday: boolean;
  /** What it is when it is no word of a phrase (the back end's WordRole bits). */
  roles: number;
}

/** The back end's WordRole bits: "and", the "st" of "1st", a label word ("Word 1:"), "bitcoin:". */
export const JOINING_WORD = 1;
export const ORDINAL = 2;
export const LABEL_WORD = 4;
export const LINK_SCHEME = 8;

// The small ASCII letter each accented Latin letter is read as.
const PLAIN = new Map<number, string>();
for (const [plain, accented] of Object.entries(rules.folds))
  for (const c of accented) PLAIN.set(c.codePointAt(0)!, plain);

/** The small ASCII letter an accented Latin letter is read as ("é" as "e", "ñ" as "n"), or undefined. */
export const plainLetter = (c: number) => PLAIN.get(c);
/** Combining accents, which belong to the letter before them and are not read. */
export const isCombiningAccent = (c: number) => c >= 0x300 && c <= 0x36f;

// A list's word in small letters without accents (the Spanish and French lists carry them).
function fold(word: string): string {
  let out = "";
  for (const c of word) {
    const code = c.codePointAt(0)!;
    const plain = code < 0x80 ? c : isCombiningAccent(code) ? "" : plainLetter(code);
    if (plain === undefined) throw new Error("a seed list's word has a letter the finders cannot read");
    out += plain;
  }
  return out;
}

// The lists' words, in small letters without accents, each list in order.
let folded: string[][] | null = null;
const listWords = () =>
  (folded ??= rules.word_lists.map((name) => {
    const words = LIST_TEXTS[name].split(/\s+/).filter((w) => w !== "").map(fold);
    if (words.length !== LIST_SIZE) throw new Error(`the ${name} seed list does not hold 2048 words`);
    return words;
  }));

// Each word's entry in flat tables, found by its number: a few objects in all rather than three a word, so the
// page's heap stays small.
interface Lookup {
  ids: Map<string, number>;
  index: Int16Array; // LISTS a word
  start: Int16Array;
  everyday: Uint8Array;
  roles: Uint8Array;
}
let lookup: Lookup | null = null;

function wordLookup(): Lookup {
  if (lookup !== null) return lookup;
  const everyday = new Set(rules.everyday_words);
  const roleWords: [string[], number][] = [
    [rules.joining_words, JOINING_WORD],
    [rules.ordinals, ORDINAL],
    [rules.label_words, LABEL_WORD],
    [[rules.link_scheme], LINK_SCHEME],
  ];
  // At most each list word and its start, and each word with a role.
  const most = 2 * LISTS * LIST_SIZE + roleWords.reduce((n, [list]) => n + list.length, 0);
  const built: Lookup = {
    ids: new Map(),
    index: new Int16Array(most * LISTS).fill(-1),
    start: new Int16Array(most * LISTS).fill(-1),
    everyday: new Uint8Array(most),
    roles: new Uint8Array(most),
  };
  const idOf = (w: string) => {
    let id = built.ids.get(w);
    if (id === undefined) built.ids.set(w, (id = built.ids.size));
    return id;
  };
  listWords().forEach((list, l) =>
    list.forEach((w, i) => {
      const id = idOf(w);
      built.index[id * LISTS + l] = i;
      if (l === ENGLISH && everyday.has(w)) built.everyday[id] = 1;
      built.start[idOf(w.slice(0, rules.start_letters)) * LISTS + l] = i;
    }),
  );
  for (const [list, role] of roleWords) for (const w of list) built.roles[idOf(w)] |= role;
  return (lookup = built);
}

/** The word, or undefined when it is no list's word nor a word's unique start, and has no role. */
export function lookUp(small: string): Word | undefined {
  const l = wordLookup();
  const id = l.ids.get(small);
  if (id === undefined) return undefined;
  const index = new Array<number>(LISTS);
  const start = new Array<number>(LISTS);
  for (let list = 0; list < LISTS; list++) {
    index[list] = l.index[id * LISTS + list];
    start[list] = l.start[id * LISTS + list];
  }
  return { index, start, everyday: l.everyday[id] === 1, roles: l.roles[id] };
}

// A word of small letters as a number, five bits a letter (exact up to ten letters), and each of the word's
// keys with one letter taken out, tagged with the place it was taken from (1 and up) when `tagged`.
const TAG = 2 ** 46;
function key(w: string): number {
  let k = 0;
  for (let i = 0; i < w.length; i++) k = k * 32 + (w.charCodeAt(i) - 96);
  return k;
}
function keysWithOneOut(w: string, tagged: boolean, each: (k: number) => void) {
  let before = 0; // the key of the letters before `at`
  let after = key(w); // of the letters from `at` on
  let scale = 32 ** w.length; // 32 to the letters from `at` on
  for (let at = 0; at < w.length; at++) {
    scale /= 32;
    after -= (w.charCodeAt(at) - 96) * scale;
    each(before * scale + after + (tagged ? (at + 1) * TAG : 0));
    before = before * 32 + (w.charCodeAt(at) - 96);
  }
}

// Each list word with one letter taken out, anywhere (untagged) and at its place (tagged 1 and up): the lists
// that hold one, a bit each, in an open-addressed table of keys (0 for none). Built the first time a word is
// asked for.
interface OneOut {
  keys: Float64Array;
  lists: Uint8Array;
  mask: number;
}
let oneOut: OneOut | null = null;
// The longest list word's letters: a word more than one longer is no list word misspelt (and its key would not
// be exact).
let longest = 0;

function slot(table: OneOut, k: number): number {
  let at = (Math.imul(k % 0x40000000, 0x9e3779b1) ^ Math.imul(Math.floor(k / 0x40000000), 0x85ebca77)) & table.mask;
  while (table.keys[at] !== 0 && table.keys[at] !== k) at = (at + 1) & table.mask;
  return at;
}

function oneOutLookup(): OneOut {
  if (oneOut !== null) return oneOut;
  const lists = listWords();
  let entries = 0;
  for (const list of lists) for (const w of list) entries += 2 * w.length;
  let size = 1;
  while (size < 1.5 * entries) size *= 2;
  const table: OneOut = { keys: new Float64Array(size), lists: new Uint8Array(size), mask: size - 1 };
  lists.forEach((list, l) =>
    list.forEach((w) => {
      longest = Math.max(longest, w.length);
      const add = (k: number) => {
        const i = slot(table, k);
        table.keys[i] = k;
        table.lists[i] |= 1 << l;
      };
      keysWithOneOut(w, false, add);
      keysWithOneOut(w, true, add);
    }),
  );
  return (oneOut = table);
}

const listsOf = (table: OneOut, k: number) => table.lists[slot(table, k)];

const isKeyable = (w: string) => w.length > 0 && w.length <= LONGEST_KEY && /^[a-z]+$/.test(w);

/**
 * The lists (a bit each) that hold a word one letter off this one, of rules.shortest_misspelt letters or more:
 * with one taken out, one too many inside it, or one changed. A letter after a whole word is how English
 * inflects it ("notes", "loved"), not how it is misspelt.
 */
export function listsMisspeltIn(w: string): number {
  if (w.length < rules.shortest_misspelt || !isKeyable(w)) return 0;
  const table = oneOutLookup();
  if (w.length > longest + 1) return 0;
  let lists = listsOf(table, key(w));
  for (let at = 0; at < w.length; at++) {
    // One letter too many inside a list word (not after it).
    const word = at + 1 < w.length ? lookUp(w.slice(0, at) + w.slice(at + 1)) : undefined;
    if (word !== undefined) for (let list = 0; list < LISTS; list++) if (word.index[list] >= 0) lists |= 1 << list;
  }
  keysWithOneOut(w, true, (k) => (lists |= listsOf(table, k)));
  return lists;
}

const BITS = new Uint8Array(34);

/** Whether the 11-bit list numbers, 12 to 24 of them, make a phrase whose BIP 39 checksum holds. */
export function checksumHolds(numbers: ArrayLike<number>, count: number): boolean {
  BITS.fill(0);
  for (let i = 0, bit = 0; i < count; i++, bit += 11) {
    const shifted = numbers[i] << (13 - (bit & 7));
    const at = bit >> 3;
    BITS[at] |= shifted >> 16;
    BITS[at + 1] |= (shifted >> 8) & 0xff;
    BITS[at + 2] |= shifted & 0xff;
  }
  const checksumBits = count / 3;
  const entropy = (count * 11 - checksumBits) / 8;
  return sha256FirstByte(BITS, entropy) >> (8 - checksumBits) === BITS[entropy] >> (8 - checksumBits);
}
