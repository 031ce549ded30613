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

export interface TaxReadiness {
  ready: boolean;
  total_utxos: number;
  with_basis: number;
  missing: number;
}

export const listUtxos = (filter?: JsonRecord | null) => call<JsonRecord[]>("list_utxos", { filter });
export const freezeUtxo = (id: string, frozen: boolean) => call<null>("freeze_utxo", { id, frozen });
export const setUtxoBasis = (id: string, costFiat?: number | null, acquiredAt?: string | null, note?: string | null) =>
  call<null>("set_utxo_basis", { id, costFiat, acquiredAt, note });
export const getTaxReadiness = () => call<TaxReadiness>("get_tax_readiness");
export const utxoDistribution = (walletId?: string | null, includeArchived?: boolean) =>
  call<JsonRecord>("utxo_distribution", { walletId, includeArchived });
export const planConsolidation = (walletId: string, feeRateSatPerVb: number, maxInputs?: number | null) =>
  call<JsonRecord>("plan_consolidation", { walletId, feeRateSatPerVb, maxInputs });
export const planSpend = (request: SpendRequest) => call<JsonRecord>("plan_spend", { ...request });
