// One typed wrapper per backup command.
import { call } from "@/api/commands";

export type * from "./commands";

export const exportEncryptedBackup = () => call("export_encrypted_backup");
export const pickBackupToRestore = () => call("pick_backup_to_restore");
export const restoreEncryptedBackup = (passphrase: string) => call("restore_encrypted_backup", { passphrase });
export const runLocalBackup = () => call("run_local_backup");
export const listBackups = () => call("list_backups");
export const eraseAllData = (confirm: string) => call("erase_all_data", { confirm });
