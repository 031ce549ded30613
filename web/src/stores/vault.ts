import { create } from "zustand";
import {
  vaultInit,
  vaultLock,
  vaultStatus,
  vaultTryKeychainUnlock,
  vaultUnlock,
  type OpenedVault,
} from "@/features/vault/api";

export interface VaultState {
  initialized: boolean;
  unlocked: boolean;
  keychainRemembered: boolean;
  keychainSupported: boolean;
  platform: string;
  os: string | undefined;
  loading: boolean;
  /** Reads the vault status and copies it into the store. */
  refresh: () => Promise<void>;
  /**
   * Set-up and unlock answer why the passphrase could not be remembered, or null. The status is read again
   * whatever the command answers, so the window shows the vault as it is.
   */
  init: (passphrase: string, remember: boolean) => Promise<string | null>;
  unlock: (passphrase: string, remember: boolean) => Promise<string | null>;
  /** Locks the vault; the window locks and the status is read again even when locking failed. */
  lock: () => Promise<void>;
  /** Tries the remembered passphrase; answers whether the vault is now unlocked. */
  tryKeychainUnlock: () => Promise<boolean>;
}

export const useVaultStore = create<VaultState>()((set, get) => ({
  initialized: false,
  unlocked: false,
  keychainRemembered: false,
  keychainSupported: false,
  platform: "desktop",
  os: undefined,
  loading: true,
  refresh: async () => {
    const status = await vaultStatus();
    set({
      initialized: status.initialized,
      unlocked: status.unlocked,
      keychainRemembered: status.keychain_remembered,
      keychainSupported: status.keychain_supported,
      platform: status.platform,
      os: status.os,
      loading: false,
    });
  },
  init: (passphrase, remember) => openVault(() => vaultInit(passphrase, remember)),
  unlock: (passphrase, remember) => openVault(() => vaultUnlock(passphrase, remember)),
  lock: async () => {
    try {
      await vaultLock();
    } finally {
      // Every lock takes the key out before anything else it does can fail.
      set({ unlocked: false });
      await get().refresh();
    }
  },
  tryKeychainUnlock: async () => {
    const unlocked = await vaultTryKeychainUnlock();
    await get().refresh();
    return unlocked;
  },
}));

// Runs a set-up or unlock and answers why the passphrase was not remembered, or null. A failure is checked
// against the vault's status before it is passed on; an answer that opened the vault opens the window even
// when the status cannot be read just then.
async function openVault(command: () => Promise<OpenedVault>): Promise<string | null> {
  const { refresh } = useVaultStore.getState();
  let answer: OpenedVault;
  try {
    answer = await command();
  } catch (e) {
    await refresh().catch(() => undefined);
    throw e;
  }
  useVaultStore.setState({ initialized: true, unlocked: true });
  await refresh().catch(() => undefined);
  return answer?.not_remembered ?? null;
}
