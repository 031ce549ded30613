// Recognises a spending secret typed or pasted where only public material belongs, before anything is
// sent: the same texts the back end's screen refuses (tests/cases/secret_screen.json holds the cases both
// sides run).
import englishWords from "../../../src/bitcoin/bip39_english.inc?raw";
import { BASE58, base58checkPayload, isSegwitAddress } from "./checksums";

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
function checksummedKey(text: string): SecretKind | null {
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
        if (++tests > MAX_CHECKSUM_TESTS) return "wif";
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
const ASCII_WS = [9, 10, 11, 12, 13, 32];

/**
 * A seed phrase as people write one: 12, 15, 18, 21 or 24 words of the list in a row, each joined to the
 * next the same way (numbered, one a line, by hyphens, dots, commas or underscores, run together in
 * capitals, each word quoted, bracketed or marked, "bitcoin:" before each), wherever it stands in the text.
 * Between words, a run of white space counts as one space and a run of digits as one "#"; a word numbered 1
 * starts a phrase. The back end's screen reads texts the same way (holds_seed_phrase_form).
 */
function holdsSeedPhraseForm(text: string): boolean {
  let words = 0; // seed words in a row, each joined to the next the same way
  let form = "";
  let joint = "";
  let number = 0; // the value of the joint's last run of digits
  for (let at = 0; at < text.length; ) {
    const c = text.charCodeAt(at);
    if (!isLetter(c)) {
      const ch = c < 128 ? text[at] : String.fromCodePoint(text.codePointAt(at)!);
      const kind = isDigit(c) ? "#" : (c < 128 ? ASCII_WS.includes(c) : WS_CHAR.test(ch)) ? " " : "";
      if (kind === "#") number = (joint.endsWith("#") ? Math.min(number, 1000) * 10 : 0) + (c - 48);
      if (kind === "") joint += ch;
      else if (!joint.endsWith(kind)) joint += kind;
      at += ch.length;
      continue;
    }
    let end = at + 1;
    while (end < text.length && isLetter(text.charCodeAt(end)) && !(isCapital(text.charCodeAt(end)) && isSmall(text.charCodeAt(end - 1)))) end++;
    // Only a word of 3 to 8 letters can be on the list: the others are not looked up.
    const length = end - at;
    const word = (length >= 3 && length <= 8) || length >= 3 * SEED_WORD_ROW ? text.slice(at, end) : "";
    // A payment link's scheme before each word ("bitcoin:legal bitcoin:winner …") joins them.
    if (text[end] === ":" && word.toLowerCase() === "bitcoin") {
      joint += text.slice(at, end + 1);
      at = end + 1;
      continue;
    }
    if (length >= 3 * SEED_WORD_ROW && holdsSeedWordRow(word)) return true;
    if (!isSeedWord(word)) {
      if (SEED_LENGTHS.has(words)) return true;
      words = 0;
    } else if (words === 0 || number === 1) {
      if (SEED_LENGTHS.has(words)) return true;
      words = 1;
    } else if (words === 1 || joint === form) {
      form = joint;
      words++;
    } else {
      // A new form of joint: the last word may begin a phrase of its own.
      if (SEED_LENGTHS.has(words)) return true;
      form = joint;
      words = 2;
    }
    joint = "";
    number = 0;
    at = end;
  }
  return SEED_LENGTHS.has(words);
}

/** What kind of spending secret a field's text holds, or null: a field that holds one value. */
export function classifySecret(text: string): SecretKind | null {
  if (trimmed(text) === "") return null;
  if (holdsPrivateKeyMaterial(text)) return "xprv";
  if (looksLikeSeedPhrase(text)) return "seed";
  if (holdsWifKey(text)) return "wif";
  const key = checksummedKey(text);
  if (key !== null) return key;
  if (holdsSeedPhraseForm(text)) return "seed";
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
