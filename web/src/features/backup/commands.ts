// The backup commands: encrypted export and restore, local copies with their log, erasing all data; the
// typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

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

export interface BackupCommands {
  /** The written file's name, or null when the save dialog was closed. */
  export_encrypted_backup: { args: NoArgs; answer: string | null };
  /** The chosen file's name, or null when the open dialog was closed. */
  pick_backup_to_restore: { args: NoArgs; answer: string | null };
  restore_encrypted_backup: { args: { passphrase: string }; answer: RestoreResult };
  /** The full path of the new local copy. */
  run_local_backup: { args: NoArgs; answer: string };
  list_backups: { args: NoArgs; answer: BackupLogEntry[] };
  erase_all_data: { args: { confirm: string }; answer: { keychain_cleared: boolean } };
}
