import { call } from "./call";

export interface RestoreResult {
  wallets: number;
}

export interface BackupLogEntry {
  id: string;
  file_path: string;
  size_bytes: number;
  kind: string;
  created_at: string;
}

/** The written file's name, or null when the save dialog was closed. */
export const exportEncryptedBackup = () => call<string | null>("export_encrypted_backup");
/** The chosen file's name, or null when the open dialog was closed. */
export const pickBackupToRestore = () => call<string | null>("pick_backup_to_restore");
export const restoreEncryptedBackup = (passphrase: string) =>
  call<RestoreResult>("restore_encrypted_backup", { passphrase });
/** The full path of the new local copy. */
export const runLocalBackup = () => call<string>("run_local_backup");
export const listBackups = () => call<BackupLogEntry[]>("list_backups");
export const eraseAllData = (confirm: string) =>
  call<{ keychain_cleared: boolean }>("erase_all_data", { confirm });
