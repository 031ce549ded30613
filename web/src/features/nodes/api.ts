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

/** One saved server, as `list_node_configs` answers it. */
export interface NodeConfig {
  id: string;
  kind: NodeKind | string;
  label: string;
  host: string;
  port: number;
  rpc_user: string | null;
  cookie_path: string | null;
  use_tls: boolean;
  use_tor: boolean;
  enabled: boolean;
  is_default: boolean;
  last_connected_at: string | null;
  third_party: boolean;
}

export interface CoreStatus {
  chain: string;
  blocks: number;
  headers: number;
  verification_progress: number | null;
  is_synced: boolean;
  initial_block_download: boolean;
  size_on_disk_bytes: number;
  prune_height: number | null;
  is_pruned: boolean;
  connections_in: number;
  connections_out: number;
  version: number;
  subversion: string;
  mempool_tx_count: number;
  mempool_size_bytes: number;
  network_reachable_via_tor: boolean;
}

export interface ElectrumStatus {
  server_version: string;
  protocol_version: string;
  tip_height: number;
  connected: boolean;
}

export interface NodeStatus {
  core: CoreStatus | null;
  electrum: ElectrumStatus | null;
}

export interface FeeEstimate {
  target_blocks: number;
  sat_per_vb: number | null;
}

export interface PublicFeeEstimate {
  fastest_fee: number | null;
  half_hour_fee: number | null;
  hour_fee: number | null;
  economy_fee: number | null;
  minimum_fee: number | null;
}

export interface FeeEstimates {
  source: string;
  core_estimates: FeeEstimate[];
  public_estimate: PublicFeeEstimate | null;
  explorer_status: string;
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

export const listNodeConfigs = () => call<NodeConfig[]>("list_node_configs");
export const addNodeConfig = (input: NewNodeConfig) => call<NodeConfig>("add_node_config", { input });
export const updateNodeConfig = (id: string, input: NewNodeConfig) =>
  call<NodeConfig>("update_node_config", { id, input });
export const archiveNodeConfig = (id: string, archived: boolean) =>
  call<null>("archive_node_config", { id, archived });
export const setPrimaryNode = (id: string) => call<null>("set_primary_node", { id });
export const testNodeConnection = (id: string) => call<boolean>("test_node_connection", { id });
export const getNodeStatus = () => call<NodeStatus>("get_node_status");
export const getFeeEstimates = () => call<FeeEstimates>("get_fee_estimates");

export const getExplorerSettings = () => call<JsonRecord>("get_explorer_settings");
export const saveExplorerSettings = (input: JsonRecord) => call<null>("save_explorer_settings", { input });
export const getExplorerHeight = () =>
  call<{ enabled: boolean; height: number | null; error: string | null }>("get_explorer_height");
export const explorerLookupAddress = (address: string) => call<JsonRecord>("explorer_lookup_address", { address });
