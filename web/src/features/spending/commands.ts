// The spending commands: the plans they answer and the typed map joined in api/commands.ts.

export type SpendOptimization = "tax" | "privacy" | "fee" | "fragmentation";

/** The argument object of `plan_spend`. */
export interface SpendRequest {
  walletId: string;
  destinationAddress: string;
  amountSats: number;
  optimization: SpendOptimization;
  feeRateSatPerVb: number;
  currentPriceFiatPerBtc?: number;
}

export interface SpendPlan {
  selected_utxo_ids: string[];
  input_count: number;
  total_input_sats: number;
  send_amount_sats: number;
  estimated_fee_sats: number;
  change_sats: number;
  estimated_realized_gain_fiat: number | null;
  optimization: SpendOptimization;
  psbt_base64: string;
  change_address: string | null;
  selection_note: string;
}

export interface ConsolidationRequest {
  walletId: string;
  feeRateSatPerVb: number;
  maxInputs?: number | null;
}

export interface ConsolidationPlan {
  wallet_id: string;
  input_count: number;
  total_input_sats: number;
  estimated_fee_sats: number;
  estimated_vbytes: number;
  fee_rate_sat_per_vb: number;
  consolidated_output_sats: number;
  destination_address: string;
  psbt_base64: string;
}

export interface SpendingCommands {
  plan_spend: { args: SpendRequest; answer: SpendPlan };
  plan_consolidation: { args: ConsolidationRequest; answer: ConsolidationPlan };
}
