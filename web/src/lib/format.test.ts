import { describe, expect, it } from "vitest";
import { formatAmount, formatFiat, timeAgo, truncateMiddle, type DisplayUnit } from "./format";

describe("formatAmount", () => {
  it.each<[string, number, DisplayUnit, number | undefined, string]>([
    ["half a million sats in BTC", 500_000, "btc", undefined, "0.00500000 BTC"],
    ["half a million sats in sats", 500_000, "sats", undefined, "500,000 sats"],
    ["zero in BTC", 0, "btc", undefined, "0.00000000 BTC"],
    ["one sat keeps its last place", 1, "btc", undefined, "0.00000001 BTC"],
    ["no float drift on awkward values", 123_456_789, "btc", undefined, "1.23456789 BTC"],
    ["the whole supply", 2_100_000_000_000_000, "btc", undefined, "21000000.00000000 BTC"],
    ["the whole supply in sats", 2_100_000_000_000_000, "sats", undefined, "2,100,000,000,000,000 sats"],
    ["fewer decimals round half up", 150_000, "btc", 3, "0.002 BTC"],
    ["rounding carries into the whole part", 99_999_999, "btc", 2, "1.00 BTC"],
    ["negative amounts keep their sign", -2_500, "sats", undefined, "-2,500 sats"],
    ["negative BTC", -150_000_000, "btc", 2, "-1.50 BTC"],
    ["below three digits no separator", 999, "sats", undefined, "999 sats"],
  ])("%s", (_name, sats, unit, decimals, expected) => {
    expect(formatAmount(sats, unit, decimals)).toBe(expected);
  });
});

describe("formatFiat", () => {
  it.each<[string, number, string, string]>([
    ["below 1,000 keeps two decimals", 999.5, "USD", "$999.50"],
    ["from 1,000 shows none", 1000.4, "USD", "$1,000"],
    ["large amounts are grouped", 1_234_567.89, "USD", "$1,234,568"],
    ["negative values", -12.345, "USD", "-$12.35"],
    ["another currency", 42, "EUR", "€42.00"],
    ["a currency without minor units", 500, "JPY", "¥500"],
    ["an unknown code falls back to the number and the code", 12.5, "not a code", "12.50 not a code"],
  ])("%s", (_name, amount, currency, expected) => {
    expect(formatFiat(amount, currency)).toBe(expected);
  });

  it("defaults to USD", () => {
    expect(formatFiat(5)).toBe("$5.00");
  });
});

describe("timeAgo", () => {
  const now = Date.parse("2025-06-15T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();

  it.each<[string, string | null | undefined, string]>([
    ["nothing", null, "never"],
    ["undefined", undefined, "never"],
    ["empty text", "", "never"],
    ["4 seconds", ago(4), "just now"],
    ["a time in the future", ago(-30), "just now"],
    ["5 seconds", ago(5), "5s ago"],
    ["59.9 seconds", ago(59.9), "59s ago"],
    ["89 seconds rounds down", ago(89), "1m ago"],
    ["90 seconds rounds up", ago(90), "2m ago"],
    ["59 minutes", ago(59 * 60), "59m ago"],
    ["59.5 minutes rounds to an hour", ago(59.5 * 60), "1h ago"],
    ["23 hours", ago(23 * 3600), "23h ago"],
    ["36 hours", ago(36 * 3600), "2d ago"],
    ["29 days", ago(29 * 86400), "29d ago"],
    ["40 days shows the local date", ago(40 * 86400), "5/6/2025"],
    ["a text that is not a time", "yesterday-ish", "yesterday-ish"],
  ])("%s", (_name, time, expected) => {
    expect(timeAgo(time, now)).toBe(expected);
  });
});

describe("truncateMiddle", () => {
  it.each<[string, string, number | undefined, string]>([
    ["15 characters with n 6 stay whole", "abcdefghijklmno", undefined, "abcdefghijklmno"],
    ["16 characters with n 6 are cut", "abcdefghijklmnop", undefined, "abcdef…klmnop"],
    ["empty text", "", undefined, ""],
    ["n 8 keeps 19 characters", "bc1qxyzxyzxyzxyzxyz", 8, "bc1qxyzxyzxyzxyzxyz"],
    ["n 8 cuts an address", "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq", 8, "bc1qar0s…zzwf5mdq"],
    ["characters outside the basic plane count once", "🙂".repeat(16), undefined, "🙂".repeat(6) + "…" + "🙂".repeat(6)],
  ])("%s", (_name, text, n, expected) => {
    expect(truncateMiddle(text, n)).toBe(expected);
  });
});
