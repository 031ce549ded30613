import { call, type JsonRecord } from "./call";

export type NodeKind = "electrum" | "bitcoin_core_rpc";

/** The record argument of `add_node_config` and `update_node_config`. */
export interface NewNodeConfig {
  kind: NodeKind | string;
  label: string;
  host: string;
  port: number;
  rpc_user?: string | null;
  rpc_password?: string | null;
  cookie_path?: string | null;
  use_tls: boolean;
  use_tor: boolean;
}

export interface SyncResult {
  wallet_id: string;
  new_addresses: number;
  new_utxos: number;
  new_transactions: number;
  balance_sats: number;
}

export const syncWallet = (id: string) => call<SyncResult>("sync_wallet", { id });
export const acknowledgePublicElectrum = (host: string, port: number) =>
  call<null>("acknowledge_public_electrum", { host, port });

export const listNodeConfigs = () => call<JsonRecord[]>("list_node_configs");
export const addNodeConfig = (input: NewNodeConfig) => call<JsonRecord>("add_node_config", { input });
export const updateNodeConfig = (id: string, input: NewNodeConfig) =>
  call<JsonRecord>("update_node_config", { id, input });
export const archiveNodeConfig = (id: string, archived: boolean) =>
  call<null>("archive_node_config", { id, archived });
export const setPrimaryNode = (id: string) => call<null>("set_primary_node", { id });
export const testNodeConnection = (id: string) => call<boolean>("test_node_connection", { id });
export const getNodeStatus = () => call<JsonRecord>("get_node_status");
export const getFeeEstimates = () => call<JsonRecord>("get_fee_estimates");

export const getExplorerSettings = () => call<JsonRecord>("get_explorer_settings");
export const saveExplorerSettings = (input: JsonRecord) => call<null>("save_explorer_settings", { input });
export const getExplorerHeight = () =>
  call<{ enabled: boolean; height: number | null; error: string | null }>("get_explorer_height");
export const explorerLookupAddress = (address: string) => call<JsonRecord>("explorer_lookup_address", { address });
