// The Coins page's texts and the small decisions behind them, kept apart from the components.
import type { TaxReadiness, Utxo } from "./commands";
import { FIAT_LOCALE, truncateMiddle } from "@/lib/format";
import type { TextLimit } from "@/lib/textLimit";

export type StatusChoice = "all" | "frozen" | "unfrozen";

const BUCKET_LABELS: Record<string, string> = {
  dust: "Dust (<10k sats)",
  small: "Small (<100k)",
  medium: "Medium (<1M)",
  large: "Large (<10M)",
  whale: "Whale (10M+)",
};

/** The chart label of a size bucket; a name it does not know is shown as it is. */
export const bucketLabel = (bucket: string): string => BUCKET_LABELS[bucket] ?? bucket;

/** The coins that pass the status choice, in the order they came. */
export function filterByStatus(coins: readonly Utxo[], status: StatusChoice): readonly Utxo[] {
  if (status === "all") return coins;
  const frozen = status === "frozen";
  return coins.filter((c) => c.is_frozen === frozen);
}

/** A coin's cost-basis note, held by the back end to 500 characters. */
export const BASIS_NOTE_LIMIT: TextLimit = { max: 500, tooLong: "Keep the note to 500 characters at most." };

/** A coin's outpoint as the page shows it: the txid shortened in the middle, ":" and the output index. */
export const outpointText = (coin: Pick<Utxo, "txid" | "vout">): string => `${truncateMiddle(coin.txid, 8)}:${coin.vout}`;

/** The cost-basis sentence for the readiness answer. */
export function basisLine(r: TaxReadiness): string {
  const s = r.total_utxos === 1 ? "" : "s";
  if (r.total_utxos === 0) return "Cost basis: no coins yet.";
  if (r.ready) {
    return `Cost basis: ready. All ${r.total_utxos} coin${s} have a cost and date, so "Lowest tax impact" is available in Spend.`;
  }
  return `Cost basis: ${r.missing} of ${r.total_utxos} coin${s} missing a cost and date. "Lowest tax impact" only uses coins that have one.`;
}

/** A priced coin's cost: the number with at most two decimals and the currency (the date follows it). */
export function costText(cost: number, currency: string): string {
  return `${cost.toLocaleString(FIAT_LOCALE, { maximumFractionDigits: 2 })} ${currency}`;
}

/** A trimmed text, or null when nothing is left. */
export const trimmedOrNull = (text: string): string | null => text.trim() || null;
