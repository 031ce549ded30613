import { useVaultStore } from "@/stores/vault";

// Texts that depend on the platform the application runs on. The desktop build runs on Linux; the
// phone layout is never shown there.

export interface Platform {
  platform: string;
  os: string | undefined;
}

export function isPhone({ platform }: Platform): boolean {
  return platform === "android" || platform === "ios";
}

/** The word for the user's device: on the desktop the word asked for ("computer" unless told). */
export function deviceWord(p: Platform, word = "computer"): string {
  return isPhone(p) ? "phone" : word;
}

export function paletteKeyHint(p: Platform): string {
  return p.os === "macos" ? "⌘K" : "Ctrl+K";
}

export const LOCK_LINE =
  "Pelto locks after a period of inactivity (10 minutes unless you change it in Settings), when you click Lock, or when you quit. Locking also forgets a remembered passphrase.";

export function credentialStoreNote(p: Platform): string {
  if (p.os === "windows") {
    return "Windows keeps it in Credential Manager for your Windows account and does not ask for a password. On a work PC with a roaming profile it can travel with your profile.";
  }
  return "Your desktop keyring (the Secret Service, such as GNOME Keyring) keeps it for your user account and opens with your login, so it does not ask for a password. If your home folder is shared across machines, it can travel with it.";
}

export function exampleCookiePath(p: Platform): string {
  if (p.os === "windows") return "C:\\Users\\you\\AppData\\Local\\Bitcoin\\.cookie";
  return "~/.bitcoin/.cookie";
}

export function exampleNodeDataFolder(p: Platform): string {
  if (p.os === "windows") return "C:\\Users\\you\\AppData\\Local\\Bitcoin (older installs: AppData\\Roaming\\Bitcoin)";
  return "~/.bitcoin";
}

/** The platform as the vault status reported it. */
export function usePlatform(): Platform {
  const platform = useVaultStore((s) => s.platform);
  const os = useVaultStore((s) => s.os);
  return { platform, os };
}
