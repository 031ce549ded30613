// Recognises a spending secret typed or pasted where only public material belongs, before anything is
// sent: the same texts the back end's screen refuses (tests/cases/secret_screen.json holds the cases both
// sides run).
import englishWords from "../../../src/bitcoin/bip39_english.inc?raw";
import { BASE58, base58checkPayload, isSegwitAddress, sha256 } from "./checksums";

export type SecretKind = "seed" | "xprv" | "wif";

export const SECRET_WARNINGS: Record<SecretKind, string> = {
  seed:
    "This looks like a seed phrase. Never type or paste it into any app, Pelto included. Clear this box now. " +
    "If it was ever on a computer or phone, think about moving your coins to a new seed.",
  xprv:
    'This is an extended private key (it says "prv"). It can spend your coins. Pelto won\'t take it: export the ' +
    "public key (xpub, zpub) or a descriptor instead.",
  wif:
    "This looks like a single private key. It can spend coins. Pelto won't take it: use the address or a " +
    "descriptor instead.",
};

// The white space the back end splits and trims at (Unicode White_Space).
const WS = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const TRIM = new RegExp(`^[${WS}]+|[${WS}]+$`, "g");
const WORDS = new RegExp(`[${WS}]+`);
const PIECES = new RegExp(`[,;${WS}]+`);
const B58 = "1-9A-HJ-NP-Za-km-z";
// One of the ten private prefixes and 20 base58 characters, anywhere: a key-like window.
const WINDOW = new RegExp(`[xyzYZtuvUV]prv[${B58}]{20}`, "g");
const WINDOW_LENGTH = 24;
const TOKEN_CHAR = /[0-9A-Za-z]/;
const TOKENS = /[0-9A-Za-z]+/g;
const WIF = new RegExp(`^(?:[59][${B58}]{50}|[KLc][${B58}]{51})$`);
const SEED_WORD = /^[A-Za-z]{3,8}$/;
const SEED_LENGTHS = new Set([12, 15, 18, 21, 24]);
// Twelve seed words in pieces of an address list that follow one another make a phrase.
const SEED_WORD_PIECES = 12;

const trimmed = (text: string) => text.replace(TRIM, "");

// Extended public key versions of every network and script kind (xpub … Vpub).
const PUBLIC_VERSIONS = new Set([
  0x0488b21e, 0x049d7cb2, 0x04b24746, 0x0295b43f, 0x02aa7ed3, 0x043587cf, 0x044a5262, 0x045f1cf6, 0x024289ef,
  0x02575483,
]);
const ADDRESS_VERSIONS = new Set([0x00, 0x6f, 0x05, 0xc4]);

// Tokens found public lately: a text is checked again at each key press, and its keys and addresses with
// it. Only public tokens are kept, never a text that may be a secret.
const knownPublic = new Set<string>();

// A whole, checksum-verified address or extended public key: a key-like window inside one is chance.
function isPublicToken(token: string): boolean {
  if (knownPublic.has(token)) return true;
  const verified = verifiedPublic(token);
  if (verified) {
    if (knownPublic.size >= 256) knownPublic.clear();
    knownPublic.add(token);
  }
  return verified;
}

function verifiedPublic(token: string): boolean {
  if (token.length > 120) return false;
  if (isSegwitAddress(token)) return true;
  const p = base58checkPayload(token);
  if (p === null) return false;
  if (p.length === 21) return ADDRESS_VERSIONS.has(p[0]);
  const version = ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]) >>> 0;
  return p.length === 78 && PUBLIC_VERSIONS.has(version) && (p[45] === 2 || p[45] === 3);
}

/** A key-like window that does not lie wholly inside a real address or extended public key. */
function holdsPrivateKeyMaterial(text: string): boolean {
  let publicBegin = 0;
  let publicEnd = 0;
  WINDOW.lastIndex = 0;
  for (let m = WINDOW.exec(text); m !== null; m = WINDOW.exec(text)) {
    const at = m.index;
    WINDOW.lastIndex = at + 1; // windows may overlap
    if (at >= publicBegin && at + WINDOW_LENGTH <= publicEnd) continue;
    let begin = at;
    let end = at + WINDOW_LENGTH;
    while (begin > 0 && TOKEN_CHAR.test(text[begin - 1])) begin--;
    while (end < text.length && TOKEN_CHAR.test(text[end])) end++;
    if (!isPublicToken(text.slice(begin, end))) return true;
    publicBegin = begin;
    publicEnd = end;
  }
  return false;
}

function looksLikeSeedPhrase(text: string): boolean {
  const t = trimmed(text);
  const words = t === "" ? [] : t.split(WORDS);
  return SEED_LENGTHS.has(words.length) && words.every((w) => SEED_WORD.test(w));
}

// A WIF key standing alone or among other text ("wpkh(L1aW…)", "key: 5Hue…").
function holdsWifKey(text: string): boolean {
  for (const token of text.match(TOKENS) ?? []) if (WIF.test(token)) return true;
  return false;
}

// The forms a checksum-bearing private key takes: a WIF key (main and test network, its public key
// uncompressed or compressed, the compressed one's payload ending in 0x01) and an extended private key of
// each of the ten private versions.
interface KeyForm {
  version: number[];
  size: number;
  compressed: boolean;
  kind: SecretKind;
}
const KEY_FORMS: KeyForm[] = [
  ...[0x80, 0xef].flatMap((v) => [
    { version: [v], size: 33, compressed: false, kind: "wif" as const },
    { version: [v], size: 34, compressed: true, kind: "wif" as const },
  ]),
  ...[0x0488ade4, 0x049d7878, 0x04b2430c, 0x0295b005, 0x02aa7a99, 0x04358394, 0x044a4e28, 0x045f18bc, 0x024285b5, 0x02575048].map(
    (v) => ({ version: [v >>> 24, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff], size: 78, compressed: false, kind: "xprv" as const }),
  ),
];

// Where a form's base58 texts lie, for one text length: a window of that length holds such a key only when
// it sorts between `low` and `high` ("" for no bound), as base58's alphabet is in ASCII order.
interface KeyWindow {
  form: KeyForm;
  length: number;
  low: string;
  high: string;
}

function base58(bytes: number[]): string {
  let n = bytes.reduce((acc, b) => (acc << 8n) | BigInt(b), 0n);
  let out = "";
  for (; n > 0n; n /= 58n) out = BASE58[Number(n % 58n)] + out;
  for (let i = 0; i < bytes.length && bytes[i] === 0; i++) out = "1" + out;
  return out;
}

let keyWindows: KeyWindow[][] | null = null;

// The windows to test, by their first character's code.
function windowsByFirst(): KeyWindow[][] {
  if (keyWindows !== null) return keyWindows;
  const byFirst = Array.from({ length: 128 }, (): KeyWindow[] => []);
  for (const form of KEY_FORMS) {
    const pad = (fill: number) => [...form.version, ...Array<number>(form.size + 4 - form.version.length).fill(fill)];
    const lowText = base58(pad(0x00));
    const highText = base58(pad(0xff));
    for (let length = lowText.length; length <= highText.length; length++) {
      const w = { form, length, low: length === lowText.length ? lowText : "", high: length === highText.length ? highText : "" };
      const first = w.low === "" ? "2" : w.low[0];
      const last = w.high === "" ? "z" : w.high[0];
      for (const c of BASE58) if (c >= first && c <= last) byFirst[c.charCodeAt(0)].push(w);
    }
  }
  return (keyWindows = byFirst);
}

// Checksums tested per text at most: beyond that many windows shaped like a key (outside real public keys)
// the text counts as holding one. No text a user types has that many, and the check runs on each key press.
const MAX_CHECKSUM_TESTS = 256;
// Character classes by code, for the scans that look at every character.
const IS_B58 = new Uint8Array(128);
const IS_TOKEN = new Uint8Array(128);
for (let c = 0; c < 128; c++) {
  IS_B58[c] = Number(new RegExp(`[${B58}]`).test(String.fromCharCode(c)));
  IS_TOKEN[c] = Number(TOKEN_CHAR.test(String.fromCharCode(c)));
}
const b58At = (text: string, at: number) => {
  const c = text.charCodeAt(at);
  return c < 128 && IS_B58[c] === 1;
};
const tokenAt = (text: string, at: number) => {
  const c = text.charCodeAt(at);
  return c < 128 && IS_TOKEN[c] === 1;
};

function isPrivateKey(window: string, form: KeyForm): boolean {
  const p = base58checkPayload(window);
  return (
    p !== null &&
    p.length === form.size &&
    form.version.every((b, i) => p[i] === b) &&
    (!form.compressed || p[p.length - 1] === 0x01)
  );
}

/**
 * The kind of the first checksum-bearing private key in the text's base58 runs, glued to other characters
 * or not, or null. A window wholly inside a verified address or extended public key is chance.
 */
function checksummedKey(text: string, overflowIsKey = true): SecretKind | null {
  const windows = windowsByFirst();
  let tests = 0;
  let tokenEnd = 0;
  let tokenPublic = false;
  for (let run = 0; run < text.length; ) {
    let end = run;
    while (end < text.length && b58At(text, end)) end++;
    for (let at = run; at < end; at++) {
      for (const w of windows[text.charCodeAt(at)]) {
        if (end - at < w.length) continue;
        const window = text.slice(at, at + w.length);
        if ((w.low !== "" && window < w.low) || (w.high !== "" && window > w.high)) continue;
        if (at >= tokenEnd) {
          // A base58 run lies inside one token, so the window does too.
          let begin = at;
          tokenEnd = at;
          while (begin > 0 && tokenAt(text, begin - 1)) begin--;
          while (tokenEnd < text.length && tokenAt(text, tokenEnd)) tokenEnd++;
          tokenPublic = isPublicToken(text.slice(begin, tokenEnd));
        }
        if (tokenPublic) continue;
        if (++tests > MAX_CHECKSUM_TESTS) return overflowIsKey ? "wif" : null;
        if (isPrivateKey(window, w.form)) return w.form.kind;
      }
    }
    run = end + 1;
  }
  return null;
}

let seedWordList: Set<string> | null = null;
const seedWordSet = () =>
  (seedWordList ??= new Set(englishWords.split(/[^a-z]+/).filter((w) => w !== "" && w !== "words" && w !== "R")));

// A run of ASCII letters, in any case, that is a seed word.
const isSeedWord = (letters: string) =>
  letters.length >= 3 && letters.length <= 8 && seedWordSet().has(letters.toLowerCase());

const SEED_WORD_ROW = 12;

// Twelve or more seed words following one another in letters run together ("legalwinner…"), starting and
// ending anywhere: such letters can be read more than one way, so any row of them counts.
function holdsSeedWordRow(letters: string): boolean {
  const lower = letters.toLowerCase();
  const words = seedWordSet();
  const rows = new Uint8Array(lower.length + 1); // the longest row of words ending at each place
  for (let at = 0; at + 3 <= lower.length; at++) {
    for (let length = 3; length <= 8 && at + length <= lower.length; length++) {
      if (!words.has(lower.slice(at, at + length))) continue;
      const row = rows[at] + 1;
      if (row >= SEED_WORD_ROW) return true;
      rows[at + length] = Math.max(rows[at + length], row);
    }
  }
  return false;
}

const isLetter = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const isSmall = (c: number) => c >= 97 && c <= 122;
const isCapital = (c: number) => c >= 65 && c <= 90;
const isDigit = (c: number) => c >= 48 && c <= 57;
const WS_CHAR = new RegExp(`^[${WS}]$`);

// Code points that show nothing and take no room (the back end's is_invisible): zero-width space, joiner and
// non-joiner, word joiner, byte order mark, soft hyphen, direction marks and isolates, variation selectors,
// tags.
const isInvisible = (c: number) =>
  c === 0xad || c === 0x34f || c === 0x61c || c === 0x115f || c === 0x1160 || c === 0x17b4 || c === 0x17b5 ||
  (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
  (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c === 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) ||
  c === 0xfeff || c === 0xffa0 || (c >= 0xe0000 && c <= 0xe0fff);

// Code points that read as punctuation, signs or numbering between words rather than as letters (the back
// end's is_word_separator_sign).
const isSeparatorSign = (c: number) =>
  (c >= 0x80 && c <= 0xbf) || c === 0xd7 || c === 0xf7 || (c >= 0x2000 && c <= 0x2bff) || (c >= 0x3000 && c <= 0x303f) ||
  (c >= 0xfe10 && c <= 0xfe1f) || (c >= 0xfe30 && c <= 0xfe6f) || (c >= 0xff01 && c <= 0xff20) ||
  (c >= 0xff3b && c <= 0xff40) || (c >= 0xff5b && c <= 0xff65) || (c >= 0x1f000 && c <= 0x1faff);

const isWhiteSpace = (c: number) => (c < 128 ? c === 32 || (c >= 9 && c <= 13) : WS_CHAR.test(String.fromCodePoint(c)));

// The text without its invisible characters, and with `whiteSpace` without its white space too.
function withoutInvisible(text: string, whiteSpace = false): string {
  let out = "";
  let from = 0;
  for (let at = 0; at < text.length; ) {
    const c = text.codePointAt(at)!;
    const len = c > 0xffff ? 2 : 1;
    if (c >= 128 || (whiteSpace && isWhiteSpace(c))) {
      if (isInvisible(c) || (whiteSpace && isWhiteSpace(c))) {
        out += text.slice(from, at);
        from = at + len;
      }
    }
    at += len;
  }
  return from === 0 ? text : out + text.slice(from);
}

// The first checksum-bearing key in a field's text, as written or once its white space and invisible
// characters are taken out (split over lines, in groups of four, a zero-width space inside). Joined up, a
// list of keys or a long note can hold more windows shaped like a key than are tested: that alone counts for
// none.
function keyInField(text: string): SecretKind | null {
  const key = checksummedKey(text);
  if (key !== null) return key;
  const joined = withoutInvisible(text, true);
  return joined === text ? null : checksummedKey(joined, false);
}

const SHORTEST_MISSPELT = 5;
const LONGEST_WORD = 8;
const JOINING_WORDS = new Set(["and"]);
const ORDINALS = new Set(["st", "nd", "rd", "th"]);

// The list's four-letter starts, and each word with one letter taken out, anywhere and at a given place.
let listLookup: { prefixes: Set<string>; oneOut: Set<string>; oneOutAt: Set<string> } | null = null;
function lookup() {
  if (listLookup !== null) return listLookup;
  const built = { prefixes: new Set<string>(), oneOut: new Set<string>(), oneOutAt: new Set<string>() };
  for (const w of seedWordSet()) {
    if (w.length >= 4) built.prefixes.add(w.slice(0, 4));
    for (let i = 0; i < w.length; i++) {
      const out = w.slice(0, i) + w.slice(i + 1);
      built.oneOut.add(out);
      built.oneOutAt.add(out + i);
    }
  }
  return (listLookup = built);
}

// One letter off a list word of five letters or more: one taken out, one too many inside it, or one changed.
function isMisspeltListWord(w: string): boolean {
  if (w.length < SHORTEST_MISSPELT || w.length > LONGEST_WORD + 1) return false;
  const { oneOut, oneOutAt } = lookup();
  if (oneOut.has(w)) return true;
  for (let i = 0; i < w.length; i++) {
    const out = w.slice(0, i) + w.slice(i + 1);
    // A letter after a whole word is how English inflects it ("kids", "loved"), not how it is misspelt.
    if ((i + 1 < w.length && isSeedWord(out)) || oneOutAt.has(out + i)) return true;
  }
  return false;
}

// Twelve first-four-letter starts in a row inside letters run together ("LEGAWINNTHAN…"), at any place.
function holdsPrefixRow(w: string): boolean {
  const { prefixes } = lookup();
  for (let from = 0; from < 4; from++) {
    let row = 0;
    for (let at = from; at + 4 <= w.length; at += 4) {
      row = prefixes.has(w.slice(at, at + 4)) ? row + 1 : 0;
      if (row >= SEED_WORD_ROW) return true;
    }
  }
  return false;
}

// Signs of code and markup, which part two words as no one writes a phrase: a path's slashes, a tag's
// brackets, an assignment, a variable.
const CODE_SIGNS = new Set([..."/\\<>={}|`~^$@"].map((c) => c.charCodeAt(0)));

// In any twelve words of a row, a phrase holds at least this many different words, and at most this many of
// the list's words that ordinary English is made of ("you", "can", "also", "use", "this"…): a row with fewer
// different words is a table's column or a word said over and over, one with more such words a sentence. A
// random phrase misses either bound about once in ten thousand.
const FEWEST_DIFFERENT = 8;
const MOST_EVERYDAY = 4;
const EVERYDAY_WORDS = new Set([
  "about", "above", "across", "again", "all", "almost", "already", "also", "always", "another", "any", "around",
  "away", "because", "become", "before", "behind", "below", "between", "can", "come", "day", "else", "few", "first",
  "give", "good", "great", "have", "into", "just", "kind", "know", "later", "like", "little", "long", "make", "more",
  "much", "must", "never", "next", "now", "off", "once", "one", "only", "other", "over", "own", "people", "put",
  "real", "right", "same", "say", "since", "still", "such", "that", "then", "there", "they", "thing", "this", "time",
  "two", "under", "until", "upon", "use", "used", "very", "want", "way", "what", "when", "where", "will", "work",
  "you"
]);

let listIndex: Map<string, number> | null = null;

// Whether the words, 12 to 24 of the list, are a phrase whose BIP 39 checksum holds.
function isChecksummedPhrase(words: string[]): boolean {
  listIndex ??= new Map([...seedWordSet()].map((w, i) => [w, i]));
  let bits = 0n;
  for (const w of words) bits = (bits << 11n) | BigInt(listIndex.get(w)!);
  const checksumBits = words.length / 3;
  const entropy = new Uint8Array((words.length * 11 - checksumBits) / 8);
  let rest = bits >> BigInt(checksumBits);
  for (let i = entropy.length - 1; i >= 0; i--, rest >>= 8n) entropy[i] = Number(rest & 0xffn);
  return sha256(entropy)[0] >> (8 - checksumBits) === Number(bits & ((1n << BigInt(checksumBits)) - 1n));
}

// The list's own test phrases: one word over and over, then another, and the checksum holds ("abandon …
// abandon about", "zoo … zoo wrong").
const isTestPhrase = (words: string[]) =>
  words.slice(1, -1).every((w) => w === words[0]) && words[words.length - 1] !== words[0] && isChecksummedPhrase(words);

// A row of words as it grows, with the different words and the everyday words of its last twelve.
class Row {
  constructor(private readonly listWords: boolean) {}
  words: string[] = [];
  private last = new Map<string, number>(); // the last twelve words, by how many times each stands there
  private everyday = 0;
  add(word: string) {
    this.words.push(word);
    this.count(word, 1);
    if (this.words.length > SEED_WORD_ROW) this.count(this.words[this.words.length - 1 - SEED_WORD_ROW], -1);
  }
  private count(word: string, by: number) {
    const n = (this.last.get(word) ?? 0) + by;
    if (n === 0) this.last.delete(word);
    else this.last.set(word, n);
    if (EVERYDAY_WORDS.has(word)) this.everyday += by;
  }
  clear() {
    this.words = [];
    this.last.clear();
    this.everyday = 0;
  }
  // Its last twelve words are a phrase; or its last twelve, or all its 15, 18, 21 or 24, a test phrase.
  holdsPhrase(): boolean {
    const n = this.words.length;
    if (n < SEED_WORD_ROW) return false;
    if (this.last.size >= FEWEST_DIFFERENT && this.everyday <= MOST_EVERYDAY) return true;
    if (!this.listWords || n > 24) return false;
    return isTestPhrase(this.words.slice(n - SEED_WORD_ROW)) || (n % 3 === 0 && isTestPhrase(this.words));
  }
}

// The rows that words make one after another: of list words (one of them may be misspelt) and of first
// four letters.
class Rows {
  words = new Row(true);
  misspelt = new Row(false); // the row that holds one misspelt word, while there is one
  starts = new Row(false);
  clear() {
    this.words.clear();
    this.misspelt.clear();
    this.starts.clear();
  }
  // Adds the next word (in small letters); answers whether the rows now hold a phrase.
  add(word: string): boolean {
    const listed = isSeedWord(word);
    if (listed) {
      this.words.add(word);
      if (this.misspelt.words.length > 0) this.misspelt.add(word);
    } else if (isMisspeltListWord(word)) {
      this.misspelt.clear();
      for (const w of this.words.words) this.misspelt.add(w);
      this.misspelt.add(word);
      this.words.clear();
    } else {
      this.words.clear();
      this.misspelt.clear();
    }
    if ((listed && word.length <= 4) || (word.length === 4 && lookup().prefixes.has(word))) this.starts.add(word);
    else this.starts.clear();
    return this.words.holdsPhrase() || this.misspelt.holdsPhrase() || this.starts.holdsPhrase();
  }
}

// What joins the words of one compound ("track_left", "legal-winner", "legal1winner2", "man.page"), besides
// a small letter followed by a capital ("ReflectClose").
const isCompoundJoint = (c: number) => isDigit(c) || c === 95 || c === 45 || c === 46 || c === 0x2013;

/**
 * A seed phrase however it is written (the back end's holds_seed_word_list): a row of twelve or more words of
 * the list, in any case, at most one of them misspelt by one letter; or a row of twelve or more of their
 * first four letters (or of the list's words of three or four letters); whatever stands between them (white
 * space, punctuation, numbering, "Word 1:" labels, "and", "bitcoin:"), or run together. Words joined into a
 * compound without a space ("track_left", "ReflectClose", "legal-winner-…") are a phrase alone or break the
 * row. Any other word breaks the row, a word of another script or a sign of code included; invisible
 * characters are not read. Twelve words in a row are a phrase when at least eight of them differ and at most
 * four are everyday English, or when they are one of the list's test phrases.
 */
function holdsSeedWordList(text: string): boolean {
  const t = withoutInvisible(text);
  const outer = new Rows(); // the words standing apart
  const inner = new Rows(); // the words of the compound being read
  let first = ""; // the compound's first word, while it is the only one
  let compound = 0; // words in the compound being read
  let apart = true; // a space or other sign stands since the last word
  let afterDigit = false;
  let numberBefore = false; // a digit stands since the last word
  // The compound ends: a word alone is one of the row's.
  const endCompound = () => {
    const phrase = compound === 1 && outer.add(first);
    compound = 0;
    return phrase;
  };
  for (let at = 0; at < t.length; ) {
    const c = t.charCodeAt(at);
    if (!isLetter(c)) {
      const cp = t.codePointAt(at)!;
      if (cp < 0x80 ? CODE_SIGNS.has(cp) : !isWhiteSpace(cp) && !isSeparatorSign(cp)) {
        if (endCompound()) return true;
        outer.clear();
      }
      if (!isCompoundJoint(cp)) apart = true;
      afterDigit = isDigit(c);
      if (afterDigit) numberBefore = true;
      at += cp > 0xffff ? 2 : 1;
      continue;
    }
    let end = at + 1;
    while (end < t.length && isLetter(t.charCodeAt(end)) && !(isCapital(t.charCodeAt(end)) && isSmall(t.charCodeAt(end - 1)))) end++;
    const word = t.slice(at, end).toLowerCase();
    const numbered = afterDigit;
    afterDigit = false;
    at = end;
    // Letters run together without capitals can be read more than one way, so any row of them counts.
    if (word.length >= 3 * SEED_WORD_ROW && (holdsSeedWordRow(word) || holdsPrefixRow(word))) return true;
    // "and", "1st", a payment link's scheme before a word ("bitcoin:legal"), a label before a word's number
    // ("Word 1: legal", where a numbered list's "2. word" is the phrase's word).
    const label = word === "word" && !numberBefore && /^[ \t]*[0-9]/.test(t.slice(at, at + 8));
    numberBefore = false;
    if (JOINING_WORDS.has(word) || (numbered && ORDINALS.has(word)) || (word === "bitcoin" && t[at] === ":") || label) {
      apart = true;
      continue;
    }
    if (!apart && compound > 0) {
      if (compound === 1) {
        outer.clear();
        inner.clear();
        inner.add(first);
      }
      compound++;
      if (inner.add(word)) return true;
    } else {
      if (endCompound()) return true;
      first = word;
      compound = 1;
    }
    apart = false;
  }
  return endCompound();
}

/**
 * What kind of spending secret a field's text holds, or null: the screen of a key's field and of the names
 * and labels beside keys (the back end's screen_secret_value).
 */
export function classifySecret(text: string): SecretKind | null {
  if (trimmed(text) === "") return null;
  if (holdsPrivateKeyMaterial(text)) return "xprv";
  if (WIF.test(trimmed(text))) return "wif";
  if (looksLikeSeedPhrase(text)) return "seed";
  const key = keyInField(text);
  if (key !== null) return key;
  if (holdsWifKey(text)) return "wif";
  if (holdsSeedWordList(text)) return "seed";
  return null;
}

/**
 * What kind of spending secret a text the user writes in their own words holds (a name, a note, a node's
 * login), or null: the back end's screen_note_text. Twelve ordinary words and a word shaped like a key whose
 * checksum fails pass.
 */
export function classifyNote(text: string): SecretKind | null {
  if (trimmed(text) === "") return null;
  if (holdsPrivateKeyMaterial(text)) return "xprv";
  const key = keyInField(text);
  if (key !== null) return key;
  if (holdsSeedWordList(text)) return "seed";
  return null;
}

// The seed words a piece of an address list is made of: list words joined by characters other than letters
// ("legal-winner"), once numbering, quotes, brackets and other punctuation at its ends ("1.legal", "(zoo)")
// and a payment link's "bitcoin:" are taken off; 0 when any part of it is not a word.
function seedWordsInPiece(piece: string): number {
  const list = seedWordSet();
  const rest = piece.replace(/^[^A-Za-z]+|[^A-Za-z]+$/g, "").replace(/^bitcoin:[^A-Za-z]*/i, "");
  if (rest === "") return 0;
  const words = rest.split(/[^A-Za-z]+/);
  return words.every((w) => SEED_WORD.test(w) && list.has(w.toLowerCase())) ? words.length : 0;
}

// Numbering or punctuation between the words of a listed phrase ("1.", "12)", "-"): ASCII without letters,
// few digits.
const isNumberingPiece = (piece: string) => /^[^A-Za-z\u0080-\uffff]*$/.test(piece) && (piece.match(/[0-9]/g)?.length ?? 0) <= 3;

/**
 * What kind of spending secret an address list's text holds, or null: the whole text (which finds a key in
 * any one piece, as a key never spans a comma or white space), or a phrase whose words come in pieces that
 * follow one another, between commas, line breaks or numbering. Words far apart, such as the type column of
 * an address export, are no phrase.
 */
export function classifyAddressText(text: string): SecretKind | null {
  const whole = classifySecret(text);
  if (whole !== null) return whole;
  let row = 0;
  for (const piece of text.split(PIECES)) {
    if (isNumberingPiece(piece)) continue;
    const words = seedWordsInPiece(piece);
    row = words === 0 ? 0 : row + words;
    if (row >= SEED_WORD_PIECES) return "seed";
  }
  return null;
}

// How the back end's answers that refuse a secret begin (the messages of its screen).
const REFUSALS = ["private key material is not stored", "this looks like a single private key", "this looks like a seed phrase"];

/** Whether a back-end error refuses the request's text as a spending secret. */
export function isSecretRefusal(message: string): boolean {
  return REFUSALS.some((r) => message.startsWith(r));
}

/** The kind of the first of the texts that holds a secret, or null. */
export function firstSecret(texts: string[]): SecretKind | null {
  for (const text of texts) {
    const kind = classifySecret(text);
    if (kind !== null) return kind;
  }
  return null;
}
