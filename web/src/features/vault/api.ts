import { call } from "./call";

export interface VaultStatus {
  initialized: boolean;
  unlocked: boolean;
  keychain_remembered: boolean;
  keychain_supported: boolean;
  platform: string;
  os: string;
}

export interface AutoLockSettings {
  minutes: number;
  default_minutes: number;
  choices: number[];
}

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

export const vaultStatus = () => call<VaultStatus>("vault_status");
export const vaultInit = (passphrase: string, remember: boolean) =>
  call<null>("vault_init", { passphrase, remember });
export const vaultUnlock = (passphrase: string, remember: boolean) =>
  call<null>("vault_unlock", { passphrase, remember });
export const vaultLock = () => call<null>("vault_lock");
/** True when a remembered passphrase unlocked the vault. */
export const vaultTryKeychainUnlock = () => call<boolean>("vault_try_keychain_unlock");
export const setKeychainHelper = (enabled: boolean, passphrase?: string) =>
  call<null>("set_keychain_helper", { enabled, passphrase });

export const vaultTouch = () => call<null>("vault_touch");
export const vaultAppHidden = (hidden: boolean) => call<null>("vault_app_hidden", { hidden });
export const getAutoLock = () => call<AutoLockSettings>("get_auto_lock");
export const setAutoLock = (minutes: number) => call<AutoLockSettings>("set_auto_lock", { minutes });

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
