// What the command palette lists for the wallets, and the texts its actions show; apart from the
// component so the rules are tested without a browser.
import { defaultFilter } from "cmdk";
import { QK } from "@/api/queryKeys";
import type { Wallet } from "@/features/wallets/commands";

export interface WalletItem {
  kind: "sync" | "archive";
  wallet: Wallet;
  /** Unique among the palette's items, so two wallets of the same name stay two items. */
  value: string;
  label: string;
  search: string;
}

/** A "Sync" item for every wallet that is not manual, then an "Archive" item for every listed wallet. */
export function walletItems(wallets: readonly Wallet[]): WalletItem[] {
  const live = wallets.filter((w) => !w.archived);
  return [
    ...live
      .filter((w) => w.source_type !== "manual")
      .map((wallet) => ({
        kind: "sync" as const,
        wallet,
        value: `sync:${wallet.id}`,
        label: `Sync ${wallet.name}`,
        search: `sync ${wallet.name}`,
      })),
    ...live.map((wallet) => ({
      kind: "archive" as const,
      wallet,
      value: `archive:${wallet.id}`,
      label: `Archive ${wallet.name}`,
      search: `archive ${wallet.name}`,
    })),
  ];
}

export function syncedDescription(newUtxos: number): string {
  return newUtxos > 0 ? `${newUtxos} new coin${newUtxos === 1 ? "" : "s"}` : "No new activity";
}

export function archiveQuestion(name: string): string {
  return `Archive "${name}"? It leaves your totals and Coins, but nothing is deleted. Restore it from Portfolio with "Show archived".`;
}

/** The query keys a sync or an archive from the palette marks stale. */
export const WALLET_CHANGE_KEYS = [
  QK.wallets,
  QK.portfolioSummary,
  QK.utxos,
  QK.utxoDistribution,
  QK.snapshotWallets,
  QK.taxReadiness,
] as const;

/** Ranks an item by its search text alone: an item's value is an identity that typing never matches. */
export function paletteFilter(_value: string, typed: string, keywords?: string[]): number {
  return defaultFilter(keywords?.join(" ") ?? "", typed);
}
