export const SATS_PER_BTC = 100_000_000;

/** The largest amount there can ever be: 21 million BTC in sats. */
export const MAX_SATS = 2_100_000_000_000_000;

export type DisplayUnit = "btc" | "sats";

// The locale of every fiat amount shown. Left to the system, a process started under LANG=C (or none)
// would show "$ 3489849".
export const FIAT_LOCALE = "en-US";

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

/**
 * An amount for display: "500,000 sats" in the unit "sats", otherwise BTC with exactly `decimals`
 * places ("0.00500000 BTC"). Whole amounts are converted exactly, without floating-point drift.
 */
export function formatAmount(sats: number, unit: DisplayUnit = "btc", decimals = 8): string {
  const sign = sats < 0 ? "-" : "";
  const abs = Math.abs(sats);
  if (unit === "sats") return `${sign}${groupThousands(Math.round(abs).toString())} sats`;
  if (!Number.isSafeInteger(Math.round(abs)) || !Number.isInteger(abs)) {
    return `${(sats / SATS_PER_BTC).toFixed(decimals)} BTC`;
  }
  const places = Math.max(0, Math.min(decimals, 8));
  const step = 10 ** (8 - places);
  const rounded = Math.round(abs / step);
  const scale = 10 ** places;
  const whole = Math.floor(rounded / scale).toString();
  const fraction = places > 0 ? "." + (rounded % scale).toString().padStart(places, "0") : "";
  const extra = decimals > 8 ? "0".repeat(decimals - 8) : "";
  const zero = rounded === 0;
  return `${zero ? "" : sign}${whole}${fraction}${extra} BTC`;
}

/**
 * A fiat amount in the currency's style, grouped with "," every three digits like the bitcoin amounts
 * whatever the system's locale: no decimals from 1,000 up, at most two below.
 */
export function formatFiat(amount: number, currency = "USD"): string {
  const large = Math.abs(amount) >= 1000;
  try {
    const natural = new Intl.NumberFormat(FIAT_LOCALE, { style: "currency", currency }).resolvedOptions();
    const max = large ? 0 : Math.min(natural.maximumFractionDigits ?? 2, 2);
    const min = Math.min(natural.minimumFractionDigits ?? 0, max);
    return new Intl.NumberFormat(FIAT_LOCALE, {
      style: "currency",
      currency,
      minimumFractionDigits: min,
      maximumFractionDigits: max,
    }).format(amount);
  } catch {
    // An unknown currency code: show the number and the code as typed.
    return `${amount.toFixed(large ? 0 : 2)} ${currency}`;
  }
}

/** The fiat value of an amount of sats at a price per BTC. */
export function fiatValue(sats: number, pricePerBtc: number): number {
  return (sats / SATS_PER_BTC) * pricePerBtc;
}

/**
 * How long ago a time was: "never" without a time, then "just now", "42s ago", "5m ago", "3h ago",
 * "12d ago", and from 30 days on the local date. A text that is not a time is shown as it is.
 */
export function timeAgo(time: string | null | undefined, now: number = Date.now()): string {
  if (!time) return "never";
  const then = new Date(time).getTime();
  if (Number.isNaN(then)) return time;
  const seconds = (now - then) / 1000;
  if (seconds < 5) return "just now";
  if (seconds < 60) return `${Math.floor(seconds)}s ago`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(hours / 24);
  if (days < 30) return `${days}d ago`;
  return new Date(then).toLocaleDateString();
}

/** The text itself when it has at most 2n + 3 characters, else its first n, "…" and its last n. */
export function truncateMiddle(text: string, n = 6): string {
  const chars = Array.from(text);
  if (chars.length <= 2 * n + 3) return text;
  return `${chars.slice(0, n).join("")}…${chars.slice(-n).join("")}`;
}

/** `truncateMiddle` with eight characters on each side, for addresses and transaction ids. */
export function truncateAddress(text: string): string {
  return truncateMiddle(text, 8);
}
