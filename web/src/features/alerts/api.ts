import { call } from "@/api/commands";

export type * from "./commands";

export const listAlerts = (includeRead?: boolean) => call("list_alerts", { includeRead });
/** Marks the given alerts read; without ids every unread alert. */
export const markAlertsRead = (ids?: string[] | null) => call("mark_alerts_read", { ids: ids ?? null });
export const listBalanceAlerts = () => call("list_balance_alerts");
/** Stores the wallet's balance alert; no threshold deletes it. */
export const setBalanceAlert = (walletId: string, thresholdSats: number | null) =>
  call("set_balance_alert", { walletId, thresholdSats });
