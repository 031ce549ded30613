// The vault, auto-lock and keychain commands: the records they carry and the typed map joined in
// api/commands.ts.
import type { NoArgs } from "@/api/commands";

export interface VaultStatus {
  initialized: boolean;
  unlocked: boolean;
  keychain_remembered: boolean;
  keychain_supported: boolean;
  platform: string;
  os: string;
}

/**
 * What a set-up or unlock that opened the vault answers: null, or why the passphrase it was asked to remember
 * could not be (the vault is open all the same).
 */
export type OpenedVault = null | { not_remembered: string };

export interface AutoLockSettings {
  minutes: number;
  default_minutes: number;
  choices: number[];
}

export interface VaultCommands {
  vault_status: { args: NoArgs; answer: VaultStatus };
  vault_init: { args: { passphrase: string; remember: boolean }; answer: OpenedVault };
  vault_unlock: { args: { passphrase: string; remember: boolean }; answer: OpenedVault };
  vault_lock: { args: NoArgs; answer: null };
  vault_try_keychain_unlock: { args: NoArgs; answer: boolean };
  set_keychain_helper: { args: { enabled: boolean; passphrase?: string }; answer: null };
  vault_touch: { args: NoArgs; answer: null };
  vault_app_hidden: { args: { hidden: boolean }; answer: null };
  get_auto_lock: { args: NoArgs; answer: AutoLockSettings };
  set_auto_lock: { args: { minutes: number }; answer: AutoLockSettings };
}
