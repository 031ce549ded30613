// The seed-phrase finder, as the back end's (src/bitcoin/seed_words.cpp) reads a text: its words once, in
// order, through two tiers.
//
// - The checksum tier: 12, 15, 18, 21 or 24 words of one list in order (or their unique four-letter starts)
//   whose BIP 39 checksum holds are a phrase, whatever stands between them that is not a letter and whatever
//   label of up to four words is repeated beside each of them ("Seed 1: fancy", "Position 1 is fancy").
// - The row tier, for the rows whose checksum cannot be checked (a word misspelt or wrong, one missing or
//   added): twelve list words in a row, standing apart or run together, at most one of them misspelt, make a
//   phrase when they are not ordinary text ("prose") or wherever they stand ("list", "path").
//
// A phrase written as its list numbers, four digits a word run together, is tested for its checksum too.
import {
  ENGLISH,
  JOINING_WORD,
  LABEL_WORD,
  LINK_SCHEME,
  LISTS,
  LONGEST_KEY,
  ORDINAL,
  checksumHolds,
  isCombiningAccent,
  listsMisspeltIn,
  lookUp,
  plainLetter,
  rules,
  type Word,
} from "./seedLists";
import { isInvisible, isSeparatorSign, isWhiteSpace } from "./unicode";

/**
 * How a text's words are read: "prose" (a field or a note: a row whose checksum fails needs different and few
 * everyday words, and signs of code part words), "list" (a list of items: any row of twelve), "path" (a file's
 * path: any row of twelve, whatever joins its words).
 */
export type SeedReading = "prose" | "list" | "path";

// One word of a text as the finders read it, with what stands between it and the word before.
interface Token {
  small: string; // its letters, small and without accents; a letter of another script as "?"
  word: Word | undefined;
  identity: string; // equal for equal words: how a repeated label is told
  gap: string; // what stands before it, digits not read and white space as one space
  apart: boolean; // white space or a sign other than a compound's joint stands before it
  codeSign: boolean;
  numbered: boolean; // a digit stands right before it ("1st")
  numberBefore: boolean; // a digit stands somewhere since the word before
  numberAfter: boolean; // spaces or tabs and a digit follow it ("Word 1:")
  colonAfter: boolean; // "bitcoin:zoo"
}

const index = (t: Token, list: number) => (t.word === undefined ? -1 : t.word.index[list]);
// The word of the list that the token stands for, whole or by its unique start ("lega" for "legal").
function numberOf(t: Token, list: number): number {
  if (t.word === undefined) return -1;
  if (t.word.index[list] >= 0) return t.word.index[list];
  return t.small.length === rules.start_letters ? t.word.start[list] : -1;
}

// Words that are no word of a phrase: "st" of "1st", a payment link's scheme ("bitcoin:zoo"), a label before a
// word's number ("Word 1: legal", where "2. word" is the phrase's); and in prose, "and" between its last two.
function isNoWordOfAPhrase(t: Token, prose: boolean): boolean {
  const roles = t.word?.roles ?? 0;
  return (
    (prose && (roles & JOINING_WORD) !== 0) ||
    (t.numbered && (roles & ORDINAL) !== 0) ||
    (t.colonAfter && (roles & LINK_SCHEME) !== 0) ||
    (!t.numberBefore && t.numberAfter && (roles & LABEL_WORD) !== 0)
  );
}

const CODE_SIGNS = new Set([...rules.code_signs].map((c) => c.charCodeAt(0)));
const isDigit = (c: number) => c >= 48 && c <= 57;
const isAsciiLetter = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
// What joins the words of one compound ("track_left", "legal-winner", "legal1winner2"), besides a small
// letter followed by a capital ("ReflectClose").
const isCompoundJoint = (c: number) => isDigit(c) || c === 95 || c === 45 || c === 46 || c === 0x2013;

/**
 * Reads the text's words and runs of digits in order, handing each to `onWord` or `onDigits`; either answers
 * true to stop. A word is a run of letters of any script, split where a small letter is followed by a capital;
 * invisible characters and combining accents are not read.
 */
function scan(text: string, onWord: (t: Token) => boolean, onDigits: (digits: string) => boolean): boolean {
  let small = "";
  let asRead = ""; // the letters, those of other scripts as written
  let inWord = false;
  let smallBefore = false;
  let digitBefore = false;
  let apart = true;
  let codeSign = false;
  let numbered = false;
  let numberBefore = false;
  let digitsFrom = -1;
  let gap = "";
  let spaceBefore = false;
  const endDigits = (at: number) => {
    if (digitsFrom < 0) return false;
    const digits = text.slice(digitsFrom, at);
    digitsFrom = -1;
    return onDigits(digits);
  };
  const endWord = (at: number) => {
    inWord = false;
    let next = at;
    while (next < text.length && next < at + 7 && (text[next] === " " || text[next] === "\t")) next++;
    const keyable = small.length <= LONGEST_KEY && !small.includes("?");
    const token: Token = {
      small,
      word: keyable ? lookUp(small) : undefined,
      identity: keyable ? small : `\u0001${asRead}`,
      gap,
      apart,
      codeSign,
      numbered,
      numberBefore,
      numberAfter: next < text.length && isDigit(text.charCodeAt(next)),
      colonAfter: text[at] === ":",
    };
    small = "";
    asRead = "";
    gap = "";
    spaceBefore = false;
    apart = codeSign = numbered = numberBefore = false;
    return onWord(token);
  };
  for (let at = 0; at < text.length; ) {
    const cp = text.codePointAt(at)!;
    const len = cp > 0xffff ? 2 : 1;
    let letter: string | undefined;
    let written = "";
    if (cp < 0x80) {
      if (isAsciiLetter(cp)) letter = written = String.fromCharCode(cp | 0x20);
    } else if (isInvisible(cp) || isCombiningAccent(cp)) {
      at += len;
      continue;
    } else if (!isWhiteSpace(cp) && !isSeparatorSign(cp)) {
      letter = plainLetter(cp);
      written = letter ?? String.fromCodePoint(cp);
      letter ??= "?";
    }
    if (letter !== undefined) {
      if (endDigits(at)) return true;
      const capital = cp >= 65 && cp <= 90;
      if (inWord && capital && smallBefore && endWord(at)) return true;
      if (!inWord) {
        numbered = digitBefore;
        inWord = true;
      }
      small += letter;
      asRead += written;
      smallBefore = cp >= 97 && cp <= 122;
      digitBefore = false;
      at += len;
      continue;
    }
    if (inWord && endWord(at)) return true;
    const digit = isDigit(cp);
    if (digit && digitsFrom < 0) digitsFrom = at;
    if (!digit && endDigits(at)) return true;
    if (digit) numberBefore = true;
    const space = isWhiteSpace(cp);
    if (!digit && !(space && spaceBefore)) gap += space ? " " : String.fromCodePoint(cp);
    spaceBefore = space;
    if (CODE_SIGNS.has(cp)) codeSign = true;
    if (!isCompoundJoint(cp)) apart = true;
    digitBefore = digit;
    at += len;
  }
  if (inWord && endWord(text.length)) return true;
  return endDigits(text.length);
}

// ---- The checksum tier ----

const LONGEST_PHRASE = 24;
const STRIDES = Math.min(rules.most_label_words + 1, 8);

const RING = 32; // at least LONGEST_PHRASE and 2 * STRIDES + 1, a power of two
const LENGTHS = rules.phrase_lengths.filter((length) => length <= LONGEST_PHRASE).sort((x, y) => x - y);

const bitsSet = (x: number) => {
  let n = 0;
  for (let v = x >>> 0; v !== 0; v &= v - 1) n++;
  return n;
};
const lowest = (n: number) => (n >= 32 ? 0xffffffff : (1 << n) - 1) >>> 0;

// Words of one list, one every `stride` words of the text, each with the same label between it and the next.
class Chain {
  last = 0; // the text's word it ended at
  length = 0; // 0: none
  step = ""; // what stood between its last two words
  uniform = 0; // its last steps that are the same
  written = 0;
  numbers = new Uint16Array(RING); // the last words' list numbers, in a ring
  // Bit k set when the word k places back is not said again after it: the different words among the last n are
  // the bits set among the lowest n.
  newest = 0;
  starts = 0; // bit k set when the word k places back was written as the start of a longer word

  back(k: number) {
    return this.numbers[(this.written - 1 - k) % RING];
  }
  push(number: number, start: boolean) {
    this.starts = ((this.starts << 1) | (start ? 1 : 0)) >>> 0;
    this.newest = (this.newest << 1) >>> 0;
    for (let k = 0; k + 1 < LONGEST_PHRASE && k + 1 < this.length; k++) {
      if (this.back(k) !== number) continue;
      this.newest = (this.newest & ~(2 << k)) >>> 0;
      break;
    }
    this.newest = (this.newest | 1) >>> 0;
    this.numbers[this.written++ % RING] = number;
  }
  differentAmongLast(n: number) {
    return bitsSet(this.newest & lowest(n));
  }
  startAmongLast(n: number) {
    return (this.starts & lowest(n)) !== 0;
  }
}

// What stands before a word, after what stood before a word read as none ("and", "st" of "1st").
const combined = (before: string | null, gap: string) => (before === null ? gap : `${before}\u0001${gap}`);

class ChecksumTier {
  private words = 0;
  private identities: string[] = new Array<string>(RING).fill("");
  private gaps: string[] = new Array<string>(RING).fill("");
  private labels: (boolean | undefined)[] = [];
  // For each list, chains of whole words and chains of words of up to four letters and starts, by stride.
  private chains: Chain[][][] = Array.from({ length: LISTS }, () =>
    [0, 1].map(() => Array.from({ length: (STRIDES * (STRIDES + 1)) / 2 }, () => new Chain())),
  );
  private candidates: Uint16Array[] = [];

  /**
   * Adds the text's next word, with what stands before it; answers whether a phrase whose checksum holds ends at
   * it or at a word before. The checksums of a few words' phrases are asked for together (finish() asks for the
   * last), as the back end's are.
   */
  add(t: Token, gap: string): boolean {
    const n = ++this.words;
    this.identities[n % RING] = t.identity;
    this.gaps[n % RING] = gap;
    if (t.word === undefined) return false;
    this.labels = [];
    for (let list = 0; list < LISTS; list++) {
      // A phrase is written in whole words, or in words of up to four letters and the starts of longer ones (with
      // at least one such start, or it is the first form's too).
      const i = t.word.index[list];
      const number = t.small.length <= rules.start_letters ? numberOf(t, list) : -1;
      if (i >= 0) this.addTo(this.chains[list][0], n, i, false, false);
      if (number >= 0) this.addTo(this.chains[list][1], n, number, i < 0, true);
    }
    return this.candidates.length >= 16 && this.finish();
  }

  /** Whether a phrase whose checksum holds ends at any word added so far. */
  finish(): boolean {
    const found = this.candidates.some((words) => checksumHolds(words, words.length));
    this.candidates = [];
    return found;
  }

  private addTo(chains: Chain[], n: number, number: number, start: boolean, ofStarts: boolean) {
    for (let s = 1; s <= STRIDES; s++) {
      const c = chains[(s * (s - 1)) / 2 + (n % s)];
      if (c.length === 0 || c.last + s !== n) {
        c.length = 1;
        c.uniform = 0;
      } else if (c.length === 1 || this.sameLabel(n, s)) {
        const between = this.step(n, s);
        c.uniform = c.length > 1 && between === c.step ? c.uniform + 1 : 1;
        c.step = between;
        c.length++;
      } else {
        c.length = 2; // its last word and this one, with a new label
        c.uniform = 1;
        c.step = this.step(n, s);
      }
      c.last = n;
      c.push(number, start);
      if (c.length >= rules.row) this.addCandidates(c, ofStarts);
    }
  }

  // Whether the words between the text's word n and the one a stride back repeat those before.
  private sameLabel(n: number, s: number): boolean {
    if (this.labels[s] === undefined) {
      let same = s === 1 || n > 2 * s;
      for (let j = 1; j < s && same; j++) same = this.identities[(n - j) % RING] === this.identities[(n - j - s) % RING];
      this.labels[s] = same;
    }
    return this.labels[s]!;
  }

  // What stands between the text's word n and the one a stride back, labels aside.
  private step(n: number, s: number): string {
    let between: string | null = null;
    for (let j = 0; j < s && j < n; j++) between = combined(between, this.gaps[(n - j) % RING]);
    return between ?? "";
  }

  // The chain's last words that may make a phrase, whose checksum is then asked for: they hold a few different
  // words, or are one word over and over and then another, as the list's test phrases are ("abandon … abandon
  // about"); and they repeat few of their words, or are written as a list (the same between each two words,
  // digits aside): a table's column or code says a few list words over and over, a phrase hardly ever.
  private addCandidates(c: Chain, ofStarts: boolean) {
    if (c.differentAmongLast(Math.min(c.length, LONGEST_PHRASE)) < 2) return; // one word said over and over
    for (const length of LENGTHS) {
      if (length > c.length) break;
      if (ofStarts && !c.startAmongLast(length)) continue;
      const different = c.differentAmongLast(length);
      if (different < rules.phrase_fewest_different) {
        let testPhrase = different === 2;
        for (let k = 2; k < length && testPhrase; k++) testPhrase = c.back(k) === c.back(1);
        if (!testPhrase) continue;
      }
      if ((length - different) * rules.phrase_words_per_repeat > length && c.uniform + 1 < length) continue;
      const words = new Uint16Array(length);
      for (let i = 0; i < length; i++) words[i] = c.back(length - 1 - i);
      this.candidates.push(words);
    }
  }
}

// A phrase written as its list numbers, each of rules.number_digits digits, run together.
function isNumberedPhrase(digits: string): boolean {
  const perWord = rules.number_digits;
  const words = digits.length / perWord;
  if (!Number.isInteger(words) || words > LONGEST_PHRASE || !rules.phrase_lengths.includes(words)) return false;
  const numbers: number[] = [];
  for (let i = 0; i < words; i++) {
    const n = Number(digits.slice(i * perWord, (i + 1) * perWord));
    if (n >= 2048) return false;
    numbers.push(n);
  }
  return checksumHolds(numbers, words);
}

// ---- The row tier ----

const EVERYDAY_BIT = 0x8000;
const NO_ENTRY = 0xffff;

// A row of words as it grows, with the different and the everyday words among its last rules.row.
class Row {
  last = new Uint16Array(rules.row).fill(NO_ENTRY);
  length = 0;
  different = 0;
  everyday = 0;

  add(word: number, everyday: boolean) {
    const row = rules.row;
    const entry = word | (everyday ? EVERYDAY_BIT : 0);
    if (this.length >= row) {
      const gone = this.last[this.length % row];
      if (gone & EVERYDAY_BIT) this.everyday--;
      this.last[this.length % row] = NO_ENTRY;
      if (this.count(gone) === 0) this.different--;
    }
    if (this.count(entry) === 0) this.different++;
    this.last[this.length % row] = entry;
    if (everyday) this.everyday++;
    this.length++;
  }
  clear() {
    this.last.fill(NO_ENTRY);
    this.length = this.different = this.everyday = 0;
  }
  copy(from: Row) {
    this.last.set(from.last);
    this.length = from.length;
    this.different = from.different;
    this.everyday = from.everyday;
  }
  // Its last rules.row words are a phrase: bounded, when enough of them differ and few are everyday English
  // (a row with fewer different words is a table's column or a word said over and over, one with more everyday
  // words a sentence).
  holdsPhrase(bounded: boolean): boolean {
    if (this.length < rules.row) return false;
    return !bounded || (this.different >= rules.fewest_different && this.everyday <= rules.most_everyday);
  }
  private count(entry: number): number {
    let n = 0;
    for (const e of this.last) if ((e & ~EVERYDAY_BIT) === (entry & ~EVERYDAY_BIT)) n++;
    return n;
  }
}

// The rows that words make one after another, for each list: of its words, of its words with one misspelt
// word among them (while there is one), and of words of up to four letters or their four-letter starts.
class Rows {
  private lists = Array.from({ length: LISTS }, () => ({ words: new Row(), misspelt: new Row(), starts: new Row() }));
  constructor(private readonly bounded: boolean) {}

  /** Adds the next word, misspelt in the lists `misspelt` (a bit each); answers whether a row now holds a phrase. */
  add(t: Token, misspelt: number, misspeltId: number): boolean {
    let phrase = false;
    for (let list = 0; list < LISTS; list++) {
      const r = this.lists[list];
      const i = index(t, list);
      const start = t.small.length <= rules.start_letters ? numberOf(t, list) : -1;
      const wrong = ((misspelt >> list) & 1) === 1;
      if (i < 0 && start < 0 && !wrong && r.words.length === 0 && r.misspelt.length === 0 && r.starts.length === 0) continue;
      const everyday = list === ENGLISH && t.word !== undefined && t.word.everyday;
      if (i >= 0) {
        r.words.add(i, everyday);
        if (r.misspelt.length > 0) r.misspelt.add(i, everyday);
      } else if (wrong) {
        r.misspelt.copy(r.words);
        r.misspelt.add(misspeltId, false);
        r.words.clear();
      } else {
        r.words.clear();
        r.misspelt.clear();
      }
      if (start >= 0) r.starts.add(start, everyday);
      else r.starts.clear();
      phrase ||= r.words.holdsPhrase(this.bounded) || r.misspelt.holdsPhrase(this.bounded) || r.starts.holdsPhrase(this.bounded);
    }
    return phrase;
  }
  clear() {
    for (const r of this.lists) {
      r.words.clear();
      r.misspelt.clear();
      r.starts.clear();
    }
  }
}

// Twelve or more list words run together in one word ("legalwinner…"), starting and ending anywhere: such
// letters can be read more than one way, so any row of them counts. Or twelve first-four-letter starts in a row
// ("legawinnthan…"), at any place.
function holdsRunTogetherRow(letters: string): boolean {
  const row = rules.row;
  // The longest row ending at each place, for each list.
  const ends = Array.from({ length: LISTS }, () => new Map<number, number>());
  for (let at = 0; at < letters.length; at++) {
    for (let end = at + 1; end <= letters.length && end - at <= LONGEST_KEY; end++) {
      if (letters.charCodeAt(end - 1) < 97 || letters.charCodeAt(end - 1) > 122) break;
      const w = lookUp(letters.slice(at, end));
      if (w === undefined) continue;
      for (let list = 0; list < LISTS; list++) {
        if (w.index[list] < 0) continue;
        const length = (ends[list].get(at) ?? 0) + 1;
        if (length >= row) return true;
        ends[list].set(end, Math.max(ends[list].get(end) ?? 0, length));
      }
    }
    for (const e of ends) e.delete(at);
  }
  const start = rules.start_letters;
  for (let from = 0; from < start; from++) {
    const rows = new Array<number>(LISTS).fill(0);
    for (let at = from; at + start <= letters.length; at += start) {
      const w = lookUp(letters.slice(at, at + start));
      for (let list = 0; list < LISTS; list++) {
        rows[list] = w !== undefined && w.start[list] >= 0 ? rows[list] + 1 : 0;
        if (rows[list] >= row) return true;
      }
    }
  }
  return false;
}

/**
 * Whether the text holds a seed phrase of any Latin-script BIP 39 word list, in any case, with or without
 * accents (the back end's holds_seed_phrase, which says the rule in full): words of one list whose checksum
 * holds, whatever stands between them and whatever label is repeated beside each; or a row of twelve list
 * words whose checksum cannot be checked, read as `reading` says.
 */
export function holdsSeedPhrase(text: string, reading: SeedReading = "prose"): boolean {
  const bounded = reading === "prose";
  const signsPart = reading !== "path";
  const runTogether = 3 * rules.row;
  const checksums = new ChecksumTier();
  const outer = new Rows(bounded); // the words standing apart
  const inner = new Rows(bounded); // the words of the compound being read
  let first: Token | null = null; // the compound's first word, while it is the only one
  let firstMisspelt = 0;
  let compound = 0;
  let skipped = false; // a word that is no word of a phrase stands since the last one
  let skippedGap: string | null = null; // and what stood before it
  let misspeltIds = 0;
  const misspeltId = () => 0x4000 | (misspeltIds++ & 0x3fff);
  // The compound ends: a word alone is one of the row's.
  const endCompound = () => {
    const phrase = compound === 1 && outer.add(first!, firstMisspelt, misspeltId());
    compound = 0;
    return phrase;
  };
  // A word of one list is not read as another list's word misspelt.
  const misspeltIn = (t: Token) => {
    for (let list = 0; list < LISTS; list++) if (index(t, list) >= 0) return 0;
    return listsMisspeltIn(t.small);
  };
  const onWord = (t: Token) => {
    if (t.small.length >= runTogether && holdsRunTogetherRow(t.small)) return true;
    if (signsPart && t.codeSign) {
      if (endCompound()) return true;
      outer.clear();
    }
    if (isNoWordOfAPhrase(t, bounded)) {
      skipped = true;
      skippedGap = combined(skippedGap, t.gap);
      return false;
    }
    if (checksums.add(t, combined(skippedGap, t.gap))) return true;
    skippedGap = null;
    const apart = t.apart || skipped;
    skipped = false;
    const misspelt = misspeltIn(t);
    if (!apart && compound > 0) {
      // Words joined into a compound ("track_left", "ReflectClose") are a phrase alone, or break the row.
      if (compound === 1) {
        outer.clear();
        inner.clear();
        if (inner.add(first!, firstMisspelt, misspeltId())) return true;
      }
      compound++;
      return inner.add(t, misspelt, misspeltId());
    }
    if (endCompound()) return true;
    first = t;
    firstMisspelt = misspelt;
    compound = 1;
    return false;
  };
  return scan(text, onWord, isNumberedPhrase) || endCompound() || checksums.finish();
}
