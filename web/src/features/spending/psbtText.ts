import { SATS_PER_BTC } from "@/lib/format";

/** The amount field's text in BTC as whole sats, rounded to the nearest integer (an empty field gives 0). */
export function amountSatsFromBtc(text: string): number {
  return Math.round(Number(text) * SATS_PER_BTC);
}
