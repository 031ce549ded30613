// The alert commands: the records they answer and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

export type AlertKind = "balance_over" | "receive_paid" | "saved_used" | "list_low";

/** One alert event, newest first in every list. */
export interface AlertEvent {
  id: string;
  kind: AlertKind;
  wallet_id: string | null;
  list_id: string | null;
  message: string;
  created_at: string;
  read_at: string | null;
}

/** A wallet's balance threshold. */
export interface BalanceAlert {
  wallet_id: string;
  threshold_sats: number;
  is_above: boolean;
}

export interface AlertsCommands {
  list_alerts: { args: { includeRead?: boolean | null }; answer: AlertEvent[] };
  mark_alerts_read: { args: { ids?: string[] | null }; answer: null };
  list_balance_alerts: { args: NoArgs; answer: BalanceAlert[] };
  set_balance_alert: { args: { walletId: string; thresholdSats?: number | null }; answer: null };
}
