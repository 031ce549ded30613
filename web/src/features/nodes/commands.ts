// The node, explorer and fee commands: the records they carry and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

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

export interface ExplorerSettings {
  enabled: boolean;
  preset: string;
  base_url: string;
  has_token: boolean;
  token_origin: string | null;
  privacy_note: string;
}

/** The argument record of `save_explorer_settings`. */
export interface ExplorerSettingsInput {
  enabled: boolean;
  preset: string;
  base_url: string;
  token?: string | null;
  clear_token: boolean;
}

export interface ExplorerHeight {
  enabled: boolean;
  height: number | null;
  error: string | null;
}

export interface ExplorerAddressSummary {
  address: string;
  confirmed_sats: number;
  unconfirmed_sats: number;
  total_received_sats: number;
  tx_count: number;
}

export interface NodeCommands {
  list_node_configs: { args: NoArgs; answer: NodeConfig[] };
  add_node_config: { args: { input: NewNodeConfig }; answer: NodeConfig };
  update_node_config: { args: { id: string; input: NewNodeConfig }; answer: NodeConfig };
  archive_node_config: { args: { id: string; archived: boolean }; answer: null };
  set_primary_node: { args: { id: string }; answer: null };
  test_node_connection: { args: { id: string }; answer: boolean };
  get_node_status: { args: NoArgs; answer: NodeStatus };
  get_fee_estimates: { args: NoArgs; answer: FeeEstimates };
  get_explorer_settings: { args: NoArgs; answer: ExplorerSettings };
  save_explorer_settings: { args: { input: ExplorerSettingsInput }; answer: null };
  get_explorer_height: { args: NoArgs; answer: ExplorerHeight };
  explorer_lookup_address: { args: { address: string }; answer: ExplorerAddressSummary };
}
