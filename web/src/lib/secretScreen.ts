// Recognises a spending secret typed or pasted where only public material belongs, before anything is
// sent: the same texts the back end's screen refuses (tests/cases/secret_screen.json holds the cases both
// sides run).
import englishWords from "../../../src/bitcoin/bip39_english.inc?raw";
import { base58checkPayload, isSegwitAddress } from "./checksums";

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

/** What kind of spending secret a field's text holds, or null: a field that holds one value. */
export function classifySecret(text: string): SecretKind | null {
  if (trimmed(text) === "") return null;
  if (holdsPrivateKeyMaterial(text)) return "xprv";
  if (looksLikeSeedPhrase(text)) return "seed";
  if (holdsWifKey(text)) return "wif";
  return null;
}

let seedWords: Set<string> | null = null;

// The seed words a piece of an address list is made of: list words joined by characters other than letters
// ("legal-winner"), once numbering, quotes, brackets and other punctuation at its ends ("1.legal", "(zoo)")
// and a payment link's "bitcoin:" are taken off; 0 when any part of it is not a word.
function seedWordsInPiece(piece: string): number {
  const list = (seedWords ??= new Set(englishWords.split(/[^a-z]+/).filter((w) => w !== "" && w !== "words" && w !== "R")));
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
