// The coin commands: the records they carry and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

/** One coin as `list_utxos` answers it. */
export interface Utxo {
  id: string;
  wallet_id: string;
  address_id: string | null;
  txid: string;
  vout: number;
  amount_sats: number;
  confirmations: number;
  block_height: number | null;
  block_time: string | null;
  is_change: boolean;
  is_frozen: boolean;
  label: string | null;
  acquisition_cost_fiat: number | null;
  acquisition_date: string | null;
  acquisition_note: string | null;
  privacy_risk_score: number | null;
  spent: boolean;
  spent_txid: string | null;
  spent_at: string | null;
  unseen_since: string | null;
  created_at: string;
}

/** The record argument of `list_utxos`; every field is optional. */
export interface UtxoFilter {
  wallet_id?: string | null;
  min_amount_sats?: number | null;
  max_amount_sats?: number | null;
  is_frozen?: boolean | null;
  include_spent?: boolean | null;
  label_contains?: string | null;
  include_archived?: boolean | null;
}

export type SizeBucketName = "dust" | "small" | "medium" | "large" | "whale";

export interface SizeBucket {
  bucket: SizeBucketName | string;
  count: number;
  total_sats: number;
}

export interface UtxoDistribution {
  by_size: SizeBucket[];
  total_utxos: number;
  total_sats: number;
  dust_count: number;
  average_amount_sats: number;
}

export interface TaxReadiness {
  ready: boolean;
  total_utxos: number;
  with_basis: number;
  missing: number;
}

export interface CoinCommands {
  list_utxos: { args: { filter?: UtxoFilter | null }; answer: Utxo[] };
  freeze_utxo: { args: { id: string; frozen: boolean }; answer: null };
  label_utxo: { args: { id: string; label?: string | null }; answer: null };
  set_utxo_basis: {
    args: { id: string; costFiat?: number | null; acquiredAt?: string | null; note?: string | null };
    answer: null;
  };
  utxo_distribution: { args: { walletId?: string | null; includeArchived?: boolean }; answer: UtxoDistribution };
  get_tax_readiness: { args: NoArgs; answer: TaxReadiness };
}
