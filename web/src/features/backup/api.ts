// One typed wrapper per backup command.
import { call } from "@/api/commands";
import { runExport } from "@/stores/exports";

export type * from "./commands";

/** The written file's name, or null when the save dialog was closed; one export runs at a time. */
export const exportEncryptedBackup = () => runExport("encrypted_backup", () => call("export_encrypted_backup"));
export const pickBackupToRestore = () => call("pick_backup_to_restore");
export const restoreEncryptedBackup = (passphrase: string) => call("restore_encrypted_backup", { passphrase });
/** The copy's path; one export runs at a time. */
export const runLocalBackup = () => runExport("local_copy", () => call("run_local_backup"));
export const listBackups = () => call("list_backups");
export const eraseAllData = (confirm: string) => call("erase_all_data", { confirm });
