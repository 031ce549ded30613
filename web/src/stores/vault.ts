import { create } from "zustand";
import { vaultInit, vaultLock, vaultStatus, vaultTryKeychainUnlock, vaultUnlock } from "@/features/vault/api";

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
  init: (passphrase: string, remember: boolean) => Promise<void>;
  unlock: (passphrase: string, remember: boolean) => Promise<void>;
  /** Locks the vault; the status is read again even when locking failed. */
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
  init: async (passphrase, remember) => {
    await vaultInit(passphrase, remember);
    await get().refresh();
  },
  unlock: async (passphrase, remember) => {
    await vaultUnlock(passphrase, remember);
    await get().refresh();
  },
  lock: async () => {
    try {
      await vaultLock();
    } finally {
      await get().refresh();
    }
  },
  tryKeychainUnlock: async () => {
    const unlocked = await vaultTryKeychainUnlock();
    await get().refresh();
    return unlocked;
  },
}));
