// The inheritance commands: the records they carry and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

export type TestStatus = "never_tested" | "tested_pass" | "tested_fail";

/** One recovery contact; its sealed note is never sent, only whether it exists. */
export interface RecoveryContact {
  id: string;
  name: string;
  relationship: string | null;
  contact_method: string | null;
  has_key_share: boolean;
  has_notes: boolean;
  created_at: string;
}

/** The global configuration (no walletId) or one wallet's. */
export interface InheritanceConfig {
  id: string;
  wallet_id: string | null;
  has_instructions: boolean;
  last_tested_at: string | null;
  test_status: TestStatus;
  updated_at: string;
  contacts: RecoveryContact[];
}

/** The record argument of `add_recovery_contact`. */
export interface NewRecoveryContact {
  name: string;
  relationship?: string | null;
  contact_method?: string | null;
  has_key_share: boolean;
  notes?: string | null;
  link_to_wallet_id?: string | null;
}

export interface ReviewReminder {
  review_by: string | null;
  note: string | null;
  overdue: boolean;
}

export type WalletKind = "descriptor" | "xpub" | "multisig" | "address_only" | "manual";

export interface PacketCosigner {
  label: string;
  xpub: string;
  fingerprint: string | null;
  derivation_path: string | null;
  hardware_model: string | null;
}

export interface PacketMultisig {
  threshold_m: number;
  total_n: number;
  script_type: string;
  cosigners: PacketCosigner[];
}

export interface PacketSnapshot {
  balance_sats: number;
  utxo_count: number;
  as_of: string;
}

export interface PacketLot {
  txid: string;
  vout: number;
  amount_sats: number;
  acquired_at: string;
  cost_fiat: number | null;
  note: string | null;
}

export interface PacketWallet {
  id: string;
  name: string;
  kind: WalletKind | string;
  source_type: string;
  network: string;
  custody_type: string;
  archived: boolean;
  master_fingerprint: string | null;
  derivation_path: string | null;
  descriptor: string | null;
  change_descriptor: string | null;
  xpub: string | null;
  multisig: PacketMultisig | null;
  addresses: string[];
  heir_can_reconstruct: boolean;
  heir_warning: string | null;
  snapshot: PacketSnapshot | null;
  cost_basis: PacketLot[];
  note: string | null;
}

export interface PacketNode {
  label: string;
  kind: string;
  host: string;
  port: number;
  use_tls: boolean;
  use_tor: boolean;
  cookie_path: string | null;
  is_default: boolean;
}

/** The inheritance packet as the page reads it (the same form as the JSON file). */
export interface Packet {
  format_version: number;
  generated_at: string;
  watch_only_notice: string;
  wallets: PacketWallet[];
  nodes: PacketNode[];
  checklist: string[];
  letter: string | null;
  review_by: string | null;
  review_note: string | null;
}

export type ExportFormat = "json" | "markdown" | "markdown_pdf" | "letter" | "letter_pdf";

/** The argument object of `export_inheritance_packet`. */
export interface PacketExportRequest {
  format: ExportFormat;
  includeNotes: boolean;
  includeArchived: boolean;
  includeBasis?: boolean;
  template?: string;
}

/** What an import created and skipped, and what it left out of a created wallet as a secret. */
export interface PacketImportResult {
  created: string[];
  skipped: [name: string, reason: string][];
  cleared: [name: string, what: string][];
  letter_saved: boolean;
  letter_note: string | null;
}

type WalletArg = { walletId?: string | null };

export interface InheritanceCommands {
  get_inheritance_config: { args: WalletArg; answer: InheritanceConfig };
  get_inheritance_instructions: { args: WalletArg; answer: string | null };
  save_inheritance_instructions: { args: WalletArg & { instructions: string }; answer: null };
  mark_recovery_tested: { args: WalletArg & { passed: boolean }; answer: null };
  add_recovery_contact: { args: { input: NewRecoveryContact }; answer: RecoveryContact };
  get_review_reminder: { args: NoArgs; answer: ReviewReminder };
  save_review_reminder: { args: { reviewBy?: string | null; note?: string | null }; answer: null };
  get_inheritance_packet: { args: { includeArchived?: boolean | null }; answer: Packet };
  export_inheritance_packet: { args: PacketExportRequest; answer: string | null };
  import_inheritance_packet: { args: NoArgs; answer: PacketImportResult | null };
}
