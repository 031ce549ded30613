// The Settings page's choices and the texts built from them, kept apart from the page so they are tested
// without rendering it.
import { formatAmount, type DisplayUnit } from "@/lib/format";
import { FIAT_AMOUNT, type NumberRules } from "@/lib/numbers";
import { deviceWord, type Platform } from "@/lib/platform";
import { DEFAULT_RECEIVE_CHECK_SATS } from "@/stores/prefs";
import type { ProjectLink } from "./commands";

/** The receive-check amounts offered, in sats; 0 means every address. */
export const RECEIVE_CHECK_CHOICES = [100_000, 250_000, 500_000, 1_000_000, 5_000_000, 0] as const;
export const CUSTOM_CHOICE = "custom";
export const FIAT_CURRENCIES = ["USD", "EUR", "GBP", "JPY", "CAD", "AUD", "CHF"] as const;

export function receiveChoiceLabel(sats: number, unit: DisplayUnit): string {
  if (sats === 0) return "Every address";
  return formatAmount(sats, unit) + (sats === DEFAULT_RECEIVE_CHECK_SATS ? " (default)" : "");
}

export function isReceiveChoice(sats: number): boolean {
  return (RECEIVE_CHECK_CHOICES as readonly number[]).includes(sats);
}

export function receiveSavedToast(sats: number, unit: DisplayUnit): string {
  return sats === 0 ? "Every address must be checked first" : `Check on device from ${formatAmount(sats, unit)}`;
}

export function autoCheckLabel(minutes: number): string {
  return minutes === 0 ? "Off (sync by hand)" : `Every ${minutes} minutes`;
}

function lockDelay(minutes: number): string {
  return minutes === 60 ? "1 hour" : `${minutes} minute${minutes === 1 ? "" : "s"}`;
}

export function autoLockLabel(minutes: number, defaultMinutes: number): string {
  const base = minutes === 0 ? "Never" : lockDelay(minutes);
  return minutes === defaultMinutes ? `${base} (default)` : base;
}

/** When the vault locks, with the auto-lock delay chosen on this page (the set-up screen gives the default). */
export function lockLineFor(minutes: number): string {
  const when =
    minutes === 0 ? "when you click Lock or when you quit" : `after ${lockDelay(minutes)} without use, when you click Lock, or when you quit`;
  return `Pelto locks ${when}. Locking also forgets a remembered passphrase.`;
}

/** Why the keychain switch cannot be turned on. */
export function keychainMissingText(p: Platform): string {
  return `No keyring answers on this ${deviceWord(p)}, so Pelto can't remember the passphrase here.`;
}

/** The manual price of a bitcoin; the field left empty saves 0, which is no price. */
export const PRICE: NumberRules = {
  ...FIAT_AMOUNT,
  example: "65000",
  belowMin: "Enter a price of 0 or more, or leave it empty for none",
};

/** The last segment of a stored path, on either kind of separator. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** A backup-log row's size, in whole KB (the row shows it between the kind and the age). */
export function backupSizeText(sizeBytes: number): string {
  return `${Math.round(sizeBytes / 1024)} KB`;
}

/** The explorer presets: value, label, and the address choosing one puts into the base URL field. */
export const EXPLORER_PRESETS: readonly { value: string; label: string; baseUrl: string }[] = [
  { value: "mempool", label: "mempool.space", baseUrl: "https://mempool.space" },
  { value: "esplora", label: "blockstream.info (Esplora)", baseUrl: "https://blockstream.info" },
  { value: "blockcypher", label: "BlockCypher", baseUrl: "https://api.blockcypher.com/v1/btc/main" },
  { value: "custom", label: "Custom (mempool-compatible)", baseUrl: "" },
];

/** Where each project page lives, shown when the browser could not be opened for it. */
export const PROJECT_PAGES: Record<ProjectLink, string> = {
  source: "https://pelto.app/source",
  support: "https://pelto.app/#support",
  help_import: "https://pelto.app/help/import",
  security: "https://pelto.app/security",
};

export function lookupText(
  summary: { confirmed_sats: number; unconfirmed_sats: number; total_received_sats: number; tx_count: number },
  locale?: string,
): string {
  const n = (value: number) => value.toLocaleString(locale);
  return (
    `Confirmed ${n(summary.confirmed_sats)} sats · unconfirmed ${n(summary.unconfirmed_sats)} · received ` +
    `${n(summary.total_received_sats)} · ${n(summary.tx_count)} tx`
  );
}
