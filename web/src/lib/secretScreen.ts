// Recognises a spending secret typed or pasted where only public material belongs, before anything is
// sent: the same texts the back end's screen refuses (tests/cases/secret_screen.json holds the cases both
// sides run).
import { BASE58, base58checkPayload, isSegwitAddress } from "./checksums";
import { holdsSeedPhrase } from "./seedPhrase";
import { WS } from "./unicode";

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

const TRIM = new RegExp(`^[${WS}]+|[${WS}]+$`, "g");
const WORDS = new RegExp(`[${WS}]+`);
const B58 = "1-9A-HJ-NP-Za-km-z";
// One of the ten private prefixes and 20 base58 characters, anywhere: a key-like window.
const WINDOW = new RegExp(`[xyzYZtuvUV]prv[${B58}]{20}`, "g");
const WINDOW_LENGTH = 24;
const TOKEN_CHAR = /[0-9A-Za-z]/;
const TOKENS = /[0-9A-Za-z]+/g;
const WIF = new RegExp(`^(?:[59][${B58}]{50}|[KLc][${B58}]{51})$`);
const SEED_WORD = /^[A-Za-z]{3,8}$/;
const SEED_LENGTHS = new Set([12, 15, 18, 21, 24]);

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

const HEX = /^[0-9A-Fa-f]{2}$/;

// The text with its percent escapes decoded, again where decoding makes a new escape (the back end's
// percent_decode_fully); a decoded byte past ASCII stands as U+FFFD, as it is never part of a key.
function percentDecodedFully(text: string): string {
  const out: string[] = [];
  for (const c of text) {
    out.push(c);
    while (out.length >= 3 && out[out.length - 3] === "%" && HEX.test(out[out.length - 2] + out[out.length - 1])) {
      const byte = parseInt(out[out.length - 2] + out[out.length - 1], 16);
      out.length -= 3;
      out.push(byte < 0x80 ? String.fromCharCode(byte) : "\ufffd");
    }
  }
  return out.join("");
}

// The text as the parts of a key split up would read joined again (the back end's joined_up): percent escapes
// decoded, each line's label taken off (what stands before its last colon and space: "part 1: KykN…"), and
// every character that is not an ASCII letter or digit left out (white space, invisible characters, and the
// hyphens, dots, underscores, commas, slashes, dashes and middle dots that a key's groups are written between).
function joinedUp(text: string): string {
  let out = "";
  for (const line of percentDecodedFully(text).split("\n")) {
    let from = 0;
    for (let colon = line.indexOf(":"); colon >= 0; colon = line.indexOf(":", colon + 1))
      if (line[colon + 1] === " " || line[colon + 1] === "\t") from = colon + 1;
    out += line.slice(from).replace(/[^0-9A-Za-z]+/g, "");
  }
  return out;
}

// The first checksum-bearing key in a field's text, as written or joined up again (split over lines, in
// groups, with a zero-width space, hyphens or dots inside, behind "part 1:" labels, percent-encoded). Joined
// up, a list of keys or a long note can hold more windows shaped like a key than are tested: that alone counts
// for none.
function keyInField(text: string): SecretKind | null {
  const key = checksummedKey(text);
  if (key !== null) return key;
  const joined = joinedUp(text);
  return joined === text ? null : checksummedKey(joined, false);
}

/**
 * Reads the word lists into the finders' lookups, which the first check would otherwise do on the first key
 * press: a form with screened fields calls this as it opens.
 */
export function prepareSecretScreen() {
  holdsSeedPhrase("prepare the lookups of every list");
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
  if (holdsSeedPhrase(text)) return "seed";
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
  if (holdsSeedPhrase(text)) return "seed";
  return null;
}

/**
 * What kind of spending secret an address list's text holds, or null: the whole text, then a seed phrase read
 * as a list of lines, where a row of twelve list words is a phrase however ordinary its words (the back end's
 * add_saved_addresses).
 */
export function classifyAddressText(text: string): SecretKind | null {
  return classifySecret(text) ?? (holdsSeedPhrase(text, "list") ? "seed" : null);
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
