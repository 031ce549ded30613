import { describe, expect, it } from "vitest";
import { addressGroups, buildPaymentLink, needsDeviceCheck, satsToBtcText } from "./kit";

const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

describe("satsToBtcText", () => {
  it.each<[number, string]>([
    [150_000_000, "1.5"],
    [100_000_000, "1"],
    [1, "0.00000001"],
    [2_100_000_000_000_000, "21000000"],
    [123_456_789, "1.23456789"],
  ])("%i sats", (sats, text) => expect(satsToBtcText(sats)).toBe(text));
});

describe("buildPaymentLink", () => {
  it.each<[string, number | null, string | null, string]>([
    ["address only", null, null, `bitcoin:${ADDRESS}`],
    ["amount and a two-word label", 150_000_000, " Rent May ", `bitcoin:${ADDRESS}?amount=1.5&label=Rent%20May`],
    ["label of spaces and a zero amount", 0, "   ", `bitcoin:${ADDRESS}`],
    ["characters a link must escape", null, "a&b=c?d#é", `bitcoin:${ADDRESS}?label=a%26b%3Dc%3Fd%23%C3%A9`],
  ])("%s", (_name, amount, label, link) => expect(buildPaymentLink(ADDRESS, amount, label)).toBe(link));
});

describe("needsDeviceCheck", () => {
  it.each<[string, number | null, number, boolean, boolean]>([
    ["at the threshold", 500_000, 500_000, false, true],
    ["just below it", 499_999, 500_000, false, false],
    ["no amount", null, 500_000, false, false],
    ["threshold 0 checks every address", null, 0, false, true],
    ["already checked", 5_000_000, 0, true, false],
  ])("%s", (_name, amount, threshold, checked, needed) =>
    expect(needsDeviceCheck(amount, threshold, checked)).toBe(needed));
});

it("splits a 42-character address into 11 groups, the last of two", () => {
  const groups = addressGroups(ADDRESS);
  expect(groups).toHaveLength(11);
  expect(groups.at(-1)).toHaveLength(2);
  expect(groups.join("")).toBe(ADDRESS);
});
