// One typed wrapper per coin command the front end uses (`label_utxo` has no caller in the front end).
import { call } from "@/api/commands";
import type { UtxoFilter } from "./commands";

export type * from "./commands";

export const listUtxos = (filter?: UtxoFilter | null) => call("list_utxos", { filter });
export const freezeUtxo = (id: string, frozen: boolean) => call("freeze_utxo", { id, frozen });
export const setUtxoBasis = (id: string, costFiat: number | null, acquiredAt: string | null, note: string | null) =>
  call("set_utxo_basis", { id, costFiat, acquiredAt, note });
export const getTaxReadiness = () => call("get_tax_readiness");
export const utxoDistribution = (walletId?: string, includeArchived?: boolean) =>
  call("utxo_distribution", { walletId, includeArchived });
