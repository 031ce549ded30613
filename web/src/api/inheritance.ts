import { call, type JsonRecord } from "./call";

export type ExportFormat = "json" | "markdown" | "markdown_pdf" | "letter" | "letter_pdf";

/** The object the export flow builds; it is sent as the whole argument object. */
export interface PacketExportRequest {
  format: ExportFormat;
  includeNotes: boolean;
  includeArchived: boolean;
  includeBasis?: boolean;
  template?: string;
}

export interface InheritanceConfig extends JsonRecord {
  id: string;
  wallet_id: string | null;
  has_instructions: boolean;
  last_tested_at: string | null;
  test_status: "never_tested" | "tested_pass" | "tested_fail";
  updated_at: string;
  contacts: JsonRecord[];
}

export interface ReviewReminder {
  review_by: string | null;
  note: string | null;
  overdue: boolean;
}

export interface RecoveryContact {
  id: string;
  name: string;
  relationship: string | null;
  contact_method: string | null;
  has_key_share: boolean;
  has_notes: boolean;
  created_at: string;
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

export const getInheritanceConfig = (walletId?: string | null) =>
  call<InheritanceConfig>("get_inheritance_config", { walletId });
export const saveInheritanceInstructions = (walletId: string | null | undefined, instructions: string) =>
  call<null>("save_inheritance_instructions", { walletId, instructions });
export const getInheritanceInstructions = (walletId?: string | null) =>
  call<string | null>("get_inheritance_instructions", { walletId });
export const getInheritancePacket = (includeArchived?: boolean) =>
  call<JsonRecord>("get_inheritance_packet", { includeArchived });
/** The written file's name, or null when the save dialog was closed. */
export const exportInheritancePacket = (request: PacketExportRequest) =>
  call<string | null>("export_inheritance_packet", { ...request });
/** The import result, or null when the open dialog was closed. */
export const importInheritancePacket = () => call<JsonRecord | null>("import_inheritance_packet");
export const getReviewReminder = () => call<ReviewReminder>("get_review_reminder");
export const saveReviewReminder = (reviewBy?: string | null, note?: string | null) =>
  call<null>("save_review_reminder", { reviewBy, note });
export const addRecoveryContact = (input: NewRecoveryContact) =>
  call<RecoveryContact>("add_recovery_contact", { input });
export const markRecoveryTested = (walletId: string | null | undefined, passed: boolean) =>
  call<null>("mark_recovery_tested", { walletId, passed });
