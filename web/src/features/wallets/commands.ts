// The wallet commands: the records they carry and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

export type CustodyType =
  | "cold_storage"
  | "multisig_vault"
  | "hot_wallet"
  | "lightning"
  | "mining"
  | "exchange"
  | "etf"
  | "retirement"
  | "other";
export type RiskLevel = "low" | "medium" | "high";
export type SourceType = "descriptor" | "xpub" | "ypub" | "zpub" | "address" | "multisig_descriptor" | "manual";
export type Network = "bitcoin" | "testnet" | "signet" | "regtest";

export interface Wallet {
  id: string;
  name: string;
  custody_type: CustodyType;
  risk_level: RiskLevel;
  source_type: SourceType;
  descriptor: string | null;
  change_descriptor: string | null;
  xpub: string | null;
  master_fingerprint: string | null;
  derivation_path: string | null;
  network: Network;
  gap_limit: number;
  is_watch_only: boolean;
  manual_balance_sats: number | null;
  manual_cost_basis_fiat: number | null;
  color: string | null;
  icon: string | null;
  notes: string | null;
  archived: boolean;
  last_synced_at: string | null;
  created_at: string;
  updated_at: string;
}

/** The record argument of `add_wallet`. */
export interface NewWallet {
  name: string;
  custody_type: string;
  risk_level: string;
  source_type: string;
  descriptor?: string | null;
  change_descriptor?: string | null;
  xpub?: string | null;
  master_fingerprint?: string | null;
  derivation_path?: string | null;
  network: string;
  manual_balance_sats?: number | null;
  manual_cost_basis_fiat?: number | null;
  color?: string | null;
  notes?: string | null;
}

/** The fields `update_wallet` may change; the ones left out keep their value. */
export interface WalletPatch {
  name?: string;
  custody_type?: string;
  risk_level?: string;
  color?: string;
  notes?: string;
  manual_balance_sats?: number;
  manual_cost_basis_fiat?: number;
}

/** A cosigner of a multisig wallet; the multisig flow sends new ones with an empty id. */
export interface Cosigner {
  id: string;
  label: string;
  xpub: string;
  fingerprint: string | null;
  derivation_path: string | null;
  is_mine: boolean;
  hardware_model: string | null;
}

/** The object the multisig flow builds; it is sent as the whole argument object. */
export interface NewMultisigWallet {
  name: string;
  custodyType: string;
  riskLevel: string;
  network: string;
  thresholdM: number;
  cosigners: Cosigner[];
  scriptType: string;
}

export interface MultisigConfig {
  threshold_m: number;
  total_n: number;
  script_type: string;
  cosigners: Cosigner[];
}

export interface WalletBalance {
  wallet_id: string;
  balance_sats: number;
  is_snapshot: boolean;
}

export interface PortfolioSummary {
  total_sats: number;
  wallet_count: number;
  by_custody_type: { custody_type: string; total_sats: number; wallet_count: number }[];
  by_risk_level: { risk_level: string; total_sats: number; wallet_count: number }[];
}

export interface SnapshotWallet {
  wallet_id: string;
  name: string;
  balance_sats: number;
  as_of: string;
}

export type DetectedSource = "descriptor" | "xpub" | "ypub" | "zpub" | "address" | "unknown";

export interface WalletCommands {
  list_wallets: { args: { includeArchived?: boolean }; answer: Wallet[] };
  add_wallet: { args: { input: NewWallet }; answer: Wallet };
  update_wallet: { args: { id: string; patch: WalletPatch }; answer: Wallet };
  archive_wallet: { args: { id: string; archived: boolean }; answer: null };
  detect_source_type: { args: { input: string }; answer: DetectedSource };
  add_multisig_wallet: { args: NewMultisigWallet; answer: Wallet };
  get_multisig_config: { args: { walletId: string }; answer: MultisigConfig | null };
  list_wallet_balances: { args: { includeArchived?: boolean }; answer: WalletBalance[] };
  portfolio_summary: { args: NoArgs; answer: PortfolioSummary };
  snapshot_wallets: { args: NoArgs; answer: SnapshotWallet[] };
}
