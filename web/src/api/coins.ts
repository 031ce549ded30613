import { call, type JsonRecord } from "./call";
import { planConsolidation as planConsolidationRequest } from "@/features/spending/api";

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
// The planner belongs to the spending feature (features/spending/api.ts); this positional form serves the
// Coins page.
export const planConsolidation = (walletId: string, feeRateSatPerVb: number, maxInputs?: number | null) =>
  planConsolidationRequest({ walletId, feeRateSatPerVb, maxInputs });
