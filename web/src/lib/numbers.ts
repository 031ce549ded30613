import { MAX_SATS } from "@/lib/format";

// The reader of every number typed into a field. Users write "10.5" or "10,5", "18000", "18 000", "18'000" or
// "18,000.50"; the fields are plain text fields, so that no engine reads the text its own way first, and this
// reader takes it as it stands. A text that two people would read as two numbers is refused, with a line that
// shows how to write either one.

/** What a field takes: how many decimals, which range, and the words of its refusals. */
export interface NumberRules {
  /** The most decimals a number may have, trailing zeros aside; 0 for a whole number. */
  decimals: number;
  /** The value is the number times 10 to this power, exactly: a BTC amount read with 8 is in sats. */
  scale?: number;
  min: number;
  max: number;
  /** A number the field takes, shown in the line that says how to write one. */
  example: string;
  /** The line for a number below `min`, or above `max`. */
  belowMin: string;
  aboveMax: string;
  /** The line for a number with more than `decimals` decimals. */
  tooManyDecimals?: string;
  /** A word on a number the field takes, shown under it without refusing it; null for none. */
  caution?: (value: number) => string | null;
}

/** A field's text read: its number, nothing at all, or the line that says why it is refused. */
export type NumberReading = { kind: "number"; value: number } | { kind: "empty" } | { kind: "refused"; line: string };

/** A bitcoin amount: at most 8 decimals (1 sat) and 21 million BTC; its value is in sats. */
export const BTC_AMOUNT: NumberRules = {
  decimals: 8,
  scale: 8,
  min: 0,
  max: 21_000_000,
  example: "0.5",
  belowMin: "Write an amount of 0 BTC or more",
  aboveMax: "At most 21 million BTC",
  tooManyDecimals: "At most 8 decimals: 0.00000001 BTC is 1 sat",
};

/** A bitcoin amount to send: at least 1 sat. */
export const BTC_TO_SEND: NumberRules = { ...BTC_AMOUNT, min: 0.00000001, belowMin: "At least 0.00000001 BTC (1 sat)" };

/** A whole number of sats above 0, at most 21 million BTC. */
export const SATS: NumberRules = {
  decimals: 0,
  min: 1,
  max: MAX_SATS,
  example: "250000",
  belowMin: "At least 1 sat",
  aboveMax: "At most 21 million BTC",
};

/** The word under a fee rate that nodes older than the lower relay floor turn away. */
export const LOW_FEE_CAUTION = "Under 1 sat/vB, older nodes may not relay it";

/**
 * A fee rate in sat/vB, to a thousandth (as nodes count it, in sat per 1000 vB). Nodes relay from 0.1 sat/vB
 * by default now; older ones only from 1, which the field says under a lower rate.
 */
export const FEE_RATE: NumberRules = {
  decimals: 3,
  min: 0.1,
  max: 100_000,
  example: "10.5",
  belowMin: "At least 0.1 sat/vB",
  aboveMax: "At most 100000 sat/vB",
  caution: (rate) => (rate < 1 ? LOW_FEE_CAUTION : null),
};

/** An amount of money in the display currency, to the cent. */
export const FIAT_AMOUNT: NumberRules = {
  decimals: 2,
  min: 0,
  max: 1e15,
  example: "1250.50",
  belowMin: "Write an amount of 0 or more",
  aboveMax: "That is more than any amount of money",
};

/** A whole number from `min` to `max`. */
export function wholeNumber(min: number, max: number, example = String(min)): NumberRules {
  return { decimals: 0, min, max, example, belowMin: `At least ${min}`, aboveMax: `At most ${max}` };
}

const READABLE = /^[0-9 '’_,.]+$/;
// The characters that only ever group digits, each kind its own: spaces of any width, apostrophes, underscores.
const GROUP_ONLY = /[ '’_]/;
const groupKind = (c: string) => (c === " " ? " " : c === "'" || c === "’" ? "'" : c === "_" ? "_" : null);

const withoutTrailingZeros = (fraction: string) => fraction.replace(/0+$/, "");

type Split = { whole: string; fraction: string | null } | { either: [string, string] } | null;

// Whether digits split at a group mark are grouped as people group them: by thousands (1,234,567), or, with
// commas, by lakhs (12,34,567).
function grouped(groups: string[], mark: string | null): boolean {
  const [first, ...rest] = groups;
  if (rest.length === 0) return /^\d+$/.test(first);
  if (/^\d{1,3}$/.test(first) && rest.every((g) => /^\d{3}$/.test(g))) return true;
  const last = rest[rest.length - 1];
  return mark === "," && /^\d{1,2}$/.test(first) && rest.slice(0, -1).every((g) => /^\d{2}$/.test(g)) && /^\d{3}$/.test(last);
}

// The digits of a text without its sign: the whole part and the fraction (null without a decimal mark), or
// both readings of a text whose one mark could group thousands or mark decimals, or null when it is no number.
function splitDigits(text: string, decimals: number): Split {
  if (!READABLE.test(text)) return null;
  // Each group mark but the comma and the dot is one of its own kind, and one kind groups a number:
  // "1 000'000" was written by two habits at once, or is two numbers.
  const groupKinds = new Set([...text].map(groupKind).filter((k) => k !== null));
  if (groupKinds.size > 1) return null;
  const groupOnly = groupKinds.size > 0;
  const commas = text.split(",").length - 1;
  const dots = text.split(".").length - 1;
  let decimal: string | null = null;
  // The mark that groups the whole part: a comma, a dot, or any of GROUP_ONLY.
  let group: string | null = groupOnly ? "group only" : null;
  if (commas > 0 && dots > 0) {
    // Both marks: the last one marks the decimals, once, and the other groups the digits before it.
    decimal = text.lastIndexOf(",") > text.lastIndexOf(".") ? "," : ".";
    group = decimal === "," ? "." : ",";
    if (groupOnly || (decimal === "," ? commas : dots) > 1) return null;
  } else if (commas + dots > 0) {
    const mark = commas > 0 ? "," : ".";
    if (commas + dots > 1) {
      if (groupOnly) return null;
      group = mark;
    } else if (groupOnly) {
      decimal = mark;
    } else {
      const [before, after] = text.split(mark);
      // "18,000", "1.250" and "250.125": a group of thousands, or three decimals. A field that takes decimals
      // refuses each with both readings, whatever its digits, so that no text is read as thousands for the
      // decimals it could not take; a whole number takes none, so there the mark groups. "0,500" and
      // "1000,500" are decimals only.
      if (after.length === 3 && /^[1-9]\d{0,2}$/.test(before)) {
        if (decimals > 0) return { either: [before + after, before + "." + after] };
        group = mark;
      } else {
        decimal = mark;
      }
    }
  }
  const [wholeText, fraction = null] = decimal === null ? [text] : text.split(decimal);
  if (fraction !== null && !/^\d*$/.test(fraction)) return null;
  if (wholeText === "" && !fraction) return null;
  if (wholeText !== "") {
    const groups = group === null ? [wholeText] : wholeText.split(group === "," || group === "." ? group : GROUP_ONLY);
    if (!grouped(groups, group)) return null;
  }
  return { whole: (wholeText === "" ? "0" : wholeText).replace(/\D/g, ""), fraction };
}

/** The decimal reading of "18,000" written so that it reads only one way: "18", "1.25", "1.2340". */
function plainDecimal(text: string): string {
  const [whole, fraction] = text.split(".");
  const kept = withoutTrailingZeros(fraction);
  if (kept === "") return whole;
  return `${whole}.${kept.length === 3 ? kept + "0" : kept}`;
}

/**
 * Reads a field's text by `rules`. Surrounding white space is left out and a leading minus is read; spaces of
 * any width (a no-break space, a thin space), apostrophes and underscores group digits; a comma or a dot marks
 * the decimals, or groups digits when it comes more than once or before the other mark. One mark before three
 * digits ("18,000", "1.250", "250.125") is refused with both readings ("Write 18000 or 18") in a field that
 * takes decimals; in a whole number it groups them. Anything else that is not a number in the field's range,
 * with at most its decimals, is refused with a line that says how to write one.
 */
export function readNumber(text: string, rules: NumberRules): NumberReading {
  let t = text.normalize("NFKC").trim();
  if (t === "") return { kind: "empty" };
  const negative = /^[-−]/.test(t);
  if (negative) t = t.slice(1).trimStart();
  const whole = rules.decimals === 0;
  const howToWrite = whole ? `Write a whole number, e.g. ${rules.example}` : `Write a number, e.g. ${rules.example}`;
  const split = splitDigits(t, rules.decimals);
  if (split === null) return { kind: "refused", line: howToWrite };
  if ("either" in split) {
    const [thousands, decimal] = split.either;
    // Read as decimals, the text has more than the field takes: the line says so rather than offering it.
    if (withoutTrailingZeros(decimal.split(".")[1]).length > rules.decimals) {
      return { kind: "refused", line: `Write ${thousands}, or round ${decimal} to ${rules.decimals} decimals` };
    }
    return { kind: "refused", line: `Write ${thousands} or ${plainDecimal(decimal)}` };
  }
  const { fraction } = split;
  if (whole && fraction !== null) return { kind: "refused", line: howToWrite };
  const kept = withoutTrailingZeros(fraction ?? "");
  if (kept.length > rules.decimals) {
    return { kind: "refused", line: rules.tooManyDecimals ?? `At most ${rules.decimals} decimals` };
  }
  const sign = negative ? -1 : 1;
  const typed = sign * Number(`${split.whole}.${kept || "0"}`);
  if (typed < rules.min) return { kind: "refused", line: rules.belowMin };
  if (typed > rules.max) return { kind: "refused", line: rules.aboveMax };
  // A scaled value is made from the digits, never by multiplying the number: 0.29 BTC is 29000000 sats, not
  // 28999999.999999996.
  const scale = rules.scale ?? 0;
  const value = scale === 0 ? typed : sign * (Number(split.whole) * 10 ** scale + Number(kept.padEnd(scale, "0") || "0"));
  return { kind: "number", value: value + 0 };
}

/**
 * A number field's text and what `readNumber` makes of it: `value`, the number, or null for a field left empty
 * or refused; `line`, why the field keeps its action back (the refusal, or `whenEmpty` for an empty field that
 * needs a number), else the field's caution on the number it holds, or null. An empty field with `whenEmpty`
 * null may go as no number.
 */
export interface NumberField {
  text: string;
  setText: (text: string) => void;
  value: number | null;
  line: string | null;
  refused: boolean;
  whole: boolean;
}

/** A number field of the text typed in it. */
export function numberField(text: string, setText: (text: string) => void, rules: NumberRules, whenEmpty: string | null): NumberField {
  const reading = readNumber(text, rules);
  const refusal = reading.kind === "refused" ? reading.line : null;
  const caution = reading.kind === "number" ? (rules.caution?.(reading.value) ?? null) : null;
  return {
    text,
    setText,
    value: reading.kind === "number" ? reading.value : null,
    line: refusal ?? (reading.kind === "empty" ? whenEmpty : caution),
    refused: refusal !== null,
    whole: rules.decimals === 0,
  };
}
