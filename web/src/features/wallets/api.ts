import { call, type JsonRecord } from "./call";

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

/** The object the multisig flow builds; it is sent as the whole argument object. */
export interface NewMultisigWallet {
  name: string;
  custodyType: string;
  riskLevel: string;
  network: string;
  thresholdM: number;
  cosigners: JsonRecord[];
  scriptType: string;
}

export interface WalletBalance {
  wallet_id: string;
  balance_sats: number;
  is_snapshot: boolean;
}

export interface ReceiveAddress {
  id: string;
  index: number;
  address: string;
  path: string;
  label: string | null;
  amount_sats: number | null;
  device_checked_at: string | null;
  created_at: string;
  used: boolean;
  received_sats: number;
}

export interface ReceiveOverview {
  wallet_id: string;
  wallet_name: string;
  can_receive: boolean;
  reason: string | null;
  synced: boolean;
  fingerprints: string[];
  checksum: string | null;
  gap_limit: number;
  unused_given_out: number;
  fixed: boolean;
  addresses: ReceiveAddress[];
}

export type DetectedSource = "descriptor" | "xpub" | "ypub" | "zpub" | "address" | "unknown";

export const listWallets = (includeArchived?: boolean) => call<Wallet[]>("list_wallets", { includeArchived });
export const addWallet = (input: NewWallet) => call<Wallet>("add_wallet", { input });
export const detectSourceType = (input: string) => call<DetectedSource>("detect_source_type", { input });
export const archiveWallet = (id: string, archived: boolean) => call<null>("archive_wallet", { id, archived });
export const addMultisigWallet = (wallet: NewMultisigWallet) =>
  call<Wallet>("add_multisig_wallet", { ...wallet });
export const getMultisigConfig = (walletId: string) =>
  call<JsonRecord | null>("get_multisig_config", { walletId });

export const listWalletBalances = (includeArchived?: boolean) =>
  call<WalletBalance[]>("list_wallet_balances", { includeArchived });
export const portfolioSummary = () => call<JsonRecord>("portfolio_summary");
export const snapshotWallets = () => call<JsonRecord[]>("snapshot_wallets");

export const receiveOverview = (walletId: string) => call<ReceiveOverview>("receive_overview", { walletId });
export const newReceiveAddress = (walletId: string, label?: string | null, amountSats?: number | null) =>
  call<ReceiveAddress>("new_receive_address", { walletId, label, amountSats });
export const setReceiveChecked = (id: string, checked: boolean) =>
  call<ReceiveAddress>("set_receive_checked", { id, checked });
/** The QR matrix of `text`: rows of "1" (dark) and "0" (light), without a quiet zone. */
export const paymentQr = (text: string) => call<JsonRecord>("payment_qr", { text });
