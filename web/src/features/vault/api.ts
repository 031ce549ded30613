// One typed wrapper per vault, auto-lock and keychain command.
import { call } from "@/api/commands";

export type * from "./commands";

export const vaultStatus = () => call("vault_status");
export const vaultInit = (passphrase: string, remember: boolean) => call("vault_init", { passphrase, remember });
export const vaultUnlock = (passphrase: string, remember: boolean) => call("vault_unlock", { passphrase, remember });
export const vaultLock = () => call("vault_lock");
/** True when a remembered passphrase unlocked the vault. */
export const vaultTryKeychainUnlock = () => call("vault_try_keychain_unlock");
export const setKeychainHelper = (enabled: boolean, passphrase?: string) =>
  call("set_keychain_helper", { enabled, passphrase });

export const vaultTouch = () => call("vault_touch");
export const vaultAppHidden = (hidden: boolean) => call("vault_app_hidden", { hidden });
export const getAutoLock = () => call("get_auto_lock");
export const setAutoLock = (minutes: number) => call("set_auto_lock", { minutes });
