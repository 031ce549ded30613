import { call, type JsonRecord } from "./call";

export type SpendOptimization = "tax" | "privacy" | "fee" | "fragmentation";

/** The object the Spend page builds; it is sent as the whole argument object. */
export interface SpendRequest {
  walletId: string;
  destinationAddress: string;
  amountSats: number;
  optimization: SpendOptimization;
  feeRateSatPerVb: number;
  currentPriceFiatPerBtc?: number;
}

// The coin commands moved to features/coins; the planners below stay until spending lands.
export type { TaxReadiness, Utxo } from "@/features/coins/api";
export { freezeUtxo, getTaxReadiness, listUtxos, setUtxoBasis, utxoDistribution } from "@/features/coins/api";

export const planConsolidation = (walletId: string, feeRateSatPerVb: number, maxInputs?: number | null) =>
  call<JsonRecord>("plan_consolidation", { walletId, feeRateSatPerVb, maxInputs });
export const planSpend = (request: SpendRequest) => call<JsonRecord>("plan_spend", { ...request });
