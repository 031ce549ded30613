// The receive kit's rules: payment links, the device-check threshold and the thresholds Settings offers.
import { SATS_PER_BTC } from "@/lib/format";
import type { TextLimit } from "@/lib/textLimit";

/** The thresholds for device checks that Settings offers; 0 means every address. */
export const RECEIVE_CHECK_CHOICES = [100_000, 250_000, 500_000, 1_000_000, 5_000_000, 0] as const;

/** A new address's label, held by the back end to 100 characters. */
export const LABEL_LIMIT: TextLimit = { max: 100, tooLong: "Keep the label under 100 characters." };

/** Whole bitcoins, and the remainder as up to 8 decimals without trailing zeros (1.5, 1, 0.00000001). */
export function satsToBtcText(sats: number): string {
  const whole = Math.floor(sats / SATS_PER_BTC);
  const rest = sats - whole * SATS_PER_BTC;
  if (rest === 0) return String(whole);
  return `${whole}.${String(rest).padStart(8, "0").replace(/0+$/, "")}`;
}

/** "bitcoin:" and the address, with the amount in BTC and the trimmed, percent-encoded label when given. */
export function buildPaymentLink(address: string, amountSats?: number | null, label?: string | null): string {
  const params: string[] = [];
  if (amountSats != null && amountSats > 0) params.push(`amount=${satsToBtcText(amountSats)}`);
  const trimmed = label?.trim() ?? "";
  if (trimmed) params.push(`label=${encodeURIComponent(trimmed)}`);
  return `bitcoin:${address}${params.length ? `?${params.join("&")}` : ""}`;
}

/**
 * Whether the address must be compared on the signing device before it is shown: never once checked;
 * always with a threshold of 0; otherwise when the requested amount reaches the threshold.
 */
export function needsDeviceCheck(amountSats: number | null | undefined, thresholdSats: number, checked: boolean): boolean {
  if (checked) return false;
  if (thresholdSats === 0) return true;
  return amountSats != null && amountSats >= thresholdSats;
}

/** The address in groups of four characters, for reading aloud and comparing. */
export function addressGroups(address: string): string[] {
  return address.match(/.{1,4}/gsu) ?? [];
}
