// One typed wrapper per inheritance command, and the query keys the pages share.
import { call } from "@/api/commands";
import { runExport } from "@/stores/exports";
import type { NewRecoveryContact, PacketExportRequest } from "./commands";

export type * from "./commands";

export const INHERITANCE_KEYS = {
  config: ["inheritance-config"] as const,
  letter: ["inheritance-instructions"] as const,
  walletNote: (walletId: string) => ["inheritance-instructions", walletId] as const,
  packet: (includeArchived: boolean) => ["inheritance-packet", includeArchived] as const,
  reminder: ["review-reminder"] as const,
};

export const getInheritanceConfig = (walletId?: string | null) => call("get_inheritance_config", { walletId });
export const getInheritanceInstructions = (walletId?: string | null) =>
  call("get_inheritance_instructions", { walletId });
export const saveInheritanceInstructions = (walletId: string | null | undefined, instructions: string) =>
  call("save_inheritance_instructions", { walletId, instructions });
export const markRecoveryTested = (walletId: string | null | undefined, passed: boolean) =>
  call("mark_recovery_tested", { walletId, passed });
export const addRecoveryContact = (input: NewRecoveryContact) => call("add_recovery_contact", { input });
export const getReviewReminder = () => call("get_review_reminder");
export const saveReviewReminder = (reviewBy?: string | null, note?: string | null) =>
  call("save_review_reminder", { reviewBy, note });
export const getInheritancePacket = (includeArchived?: boolean) => call("get_inheritance_packet", { includeArchived });
/** The written file's name, or null when the save dialog was closed; one export runs at a time. */
export const exportInheritancePacket = (request: PacketExportRequest) =>
  runExport(request.format, () => call("export_inheritance_packet", request));
/** The import result, or null when the open dialog was closed. */
export const importInheritancePacket = () => call("import_inheritance_packet");
