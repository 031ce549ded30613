// What the command palette lists for the wallets, and the texts its actions show; apart from the
// component so the rules are tested without a browser.
import { QK } from "@/api/queryKeys";
import type { Wallet } from "@/features/wallets/commands";

export interface WalletItem {
  kind: "sync" | "archive";
  wallet: Wallet;
  label: string;
  search: string;
}

/** A "Sync" item for every wallet that is not manual, then an "Archive" item for every listed wallet. */
export function walletItems(wallets: readonly Wallet[]): WalletItem[] {
  const live = wallets.filter((w) => !w.archived);
  return [
    ...live
      .filter((w) => w.source_type !== "manual")
      .map((wallet) => ({ kind: "sync" as const, wallet, label: `Sync ${wallet.name}`, search: `sync ${wallet.name}` })),
    ...live.map((wallet) => ({
      kind: "archive" as const,
      wallet,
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
