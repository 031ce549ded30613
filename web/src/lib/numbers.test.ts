import { describe, expect, it } from "vitest";
import { BTC_AMOUNT, BTC_TO_SEND, FEE_RATE, FIAT_AMOUNT, LOW_FEE_CAUTION, numberField, readNumber, SATS, wholeNumber, type NumberRules } from "./numbers";

const read = (text: string, rules: NumberRules) => {
  const r = readNumber(text, rules);
  return r.kind === "number" ? r.value : r.kind === "empty" ? "empty" : r.line;
};

// A field wide enough for every reading below.
const WIDE: NumberRules = { ...FEE_RATE, min: 0, max: 1e9 };

describe("a decimal number typed either way", () => {
  it.each<[string, string, number | string]>([
    ["a dot", "10.5", 10.5],
    ["a comma", "10,5", 10.5],
    ["a comma before the decimals only", "0,5", 0.5],
    ["a mark with nothing before it", ",25", 0.25],
    ["a mark with nothing after it yet", "10,", 10],
    ["leading zeros", "02", 2],
    ["white space around", "  7,25\t", 7.25],
    ["spaces grouping thousands", "18 000", 18000],
    ["a no-break space", "18\u00a0000", 18000],
    ["a narrow no-break space", "1\u202f250\u202f000,5", 1250000.5],
    ["a thin space", "18\u2009000", 18000],
    ["apostrophes", "18'000", 18000],
    ["typographic apostrophes", "1’250’000.75", 1250000.75],
    ["underscores", "18_000", 18000],
    ["commas grouping and a decimal dot", "18,000.50", 18000.5],
    ["dots grouping and a decimal comma", "18.000,50", 18000.5],
    ["a comma more than once groups", "1,250,000", 1250000],
    ["a dot more than once groups", "1.250.000", 1250000],
    ["lakhs", "12,34,567", 1234567],
    ["a space group and a one-off comma", "18 000,500", 18000.5],
    ["a zero before the mark", "0,500", 0.5],
    ["four digits before the mark", "1000,500", 1000.5],
    ["full-width digits", "１２,５", 12.5],
  ])("%s: %j", (_name, text, expected) => {
    expect(read(text, WIDE)).toBe(expected);
  });
});

describe("a text read two ways, or none", () => {
  it.each<[string, string, NumberRules, number | string]>([
    ["thousands or three decimals", "18,000", FEE_RATE, "Write 18000 or 18"],
    ["the same with a dot", "1.250", BTC_AMOUNT, "Write 1250 or 1.25"],
    ["a third decimal kept", "1,234", BTC_AMOUNT, "Write 1234 or 1.2340"],
    ["money to the cent, both ways", "18,000", FIAT_AMOUNT, "Write 18000 or 18"],
    ["money whose decimals would be too many, both ways", "250.125", FIAT_AMOUNT, "Write 250125, or round 250.125 to 2 decimals"],
    ["the same whatever the last digit", "1.120", FIAT_AMOUNT, "Write 1120 or 1.12"],
    ["money grouped twice by dots", "1.250.000", FIAT_AMOUNT, 1250000],
    ["money grouped by a dot before a decimal comma", "18.000,50", FIAT_AMOUNT, 18000.5],
    ["money grouped by a space", "18 000", FIAT_AMOUNT, 18000],
    ["a whole number has no decimals: thousands", "18,000", wholeNumber(1, 65535), 18000],
    ["the same whatever the last digit", "1.255", SATS, 1255],
    ["a decimal in a whole number", "2,5", wholeNumber(1, 3), "Write a whole number, e.g. 1"],
    ["a decimal zero in a whole number", "2.0", wholeNumber(1, 3), "Write a whole number, e.g. 1"],
    ["a group of two", "18 00", FEE_RATE, "Write a number, e.g. 10.5"],
    ["a group of four", "1,0000,000", FEE_RATE, "Write a number, e.g. 10.5"],
    ["two decimal marks", "1.5.0,3", FEE_RATE, "Write a number, e.g. 10.5"],
    ["grouping after the decimals", "18,000.500,1", FEE_RATE, "Write a number, e.g. 10.5"],
    ["two kinds of group", "1 000'000", FEE_RATE, "Write a number, e.g. 10.5"],
    ["a mark alone", ",", FEE_RATE, "Write a number, e.g. 10.5"],
    ["an exponent", "1e3", FEE_RATE, "Write a number, e.g. 10.5"],
    ["a unit after it", "0.5 BTC", BTC_AMOUNT, "Write a number, e.g. 0.5"],
    ["Arabic-Indic digits", "١٢٣", SATS, "Write a whole number, e.g. 250000"],
    ["nothing but white space", " \u00a0 ", SATS, "empty"],
  ])("%s: %j", (_name, text, rules, expected) => {
    expect(read(text, rules)).toBe(expected);
  });
});

describe("each field's range and decimals", () => {
  it.each<[string, string, NumberRules, number | string]>([
    ["a balance in sats, exactly", "1,25", BTC_AMOUNT, 125_000_000],
    ["0.29 BTC without float drift", "0.29", BTC_AMOUNT, 29_000_000],
    ["every decimal in sats", "0.00012345", BTC_AMOUNT, 12_345],
    ["one sat", "0,00000001", BTC_TO_SEND, 1],
    ["all there will ever be", "21 000 000", BTC_AMOUNT, 2_100_000_000_000_000],
    ["trailing zeros past the 8th decimal", "0.500000000", BTC_AMOUNT, 50_000_000],
    ["a 9th decimal", "0.123456789", BTC_AMOUNT, "At most 8 decimals: 0.00000001 BTC is 1 sat"],
    ["more than there is", "21000000.00000001", BTC_AMOUNT, "At most 21 million BTC"],
    ["nothing to send", "0", BTC_TO_SEND, "At least 0.00000001 BTC (1 sat)"],
    ["a negative balance", "-0,5", BTC_AMOUNT, "Write an amount of 0 BTC or more"],
    ["a fee rate under 1", "0,5", FEE_RATE, 0.5],
    ["the least fee rate nodes relay", "0.1", FEE_RATE, 0.1],
    ["a fee rate under that", "0.099", FEE_RATE, "At least 0.1 sat/vB"],
    ["a fee rate to the thousandth", "1.1250", FEE_RATE, 1.125],
    ["a fee rate past it", "1.0001", FEE_RATE, "At most 3 decimals"],
    ["a fee rate past any", "100 001", FEE_RATE, "At most 100000 sat/vB"],
    ["sats grouped by commas", "2,100,000,000,000,000", SATS, 2_100_000_000_000_000],
    ["sats one past all", "2100000000000001", SATS, "At most 21 million BTC"],
    ["no sats", "0", SATS, "At least 1 sat"],
    ["sats below none", "-5", SATS, "At least 1 sat"],
    ["a part of a sat", "1.5", SATS, "Write a whole number, e.g. 250000"],
    ["a plus sign", "+5", SATS, "Write a whole number, e.g. 250000"],
    ["a cent", "1250.5", FIAT_AMOUNT, 1250.5],
    ["less than a cent", "1250.505", FIAT_AMOUNT, "At most 2 decimals"],
    ["a port", "50 001", wholeNumber(1, 65535), 50001],
    ["past the last port", "65536", wholeNumber(1, 65535), "At most 65535"],
    ["a threshold of none", "0", wholeNumber(1, 3), "At least 1"],
  ])("%s: %j", (_name, text, rules, expected) => {
    expect(read(text, rules)).toBe(expected);
  });
});

describe("a number taken with a word of caution", () => {
  // The text, and the field's line and whether it is a refusal.
  it.each<[string, string, string | null, boolean]>([
    ["a fee rate under 1 goes, with the caution", "0,5", LOW_FEE_CAUTION, false],
    ["a fee rate of 1 goes without it", "1", null, false],
    ["a refusal comes before it", "0,05", "At least 0.1 sat/vB", true],
  ])("%s: %j", (_name, text, line, refused) => {
    const field = numberField(text, () => undefined, FEE_RATE, "Enter a fee rate");
    expect([field.line, field.refused, field.value !== null]).toEqual([line, refused, !refused]);
  });
});
