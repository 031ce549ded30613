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

/** What the palette ranks an item by: its identity, and the words typing matches (never the identity). */
export interface PaletteEntry {
  value: string;
  search: string;
}

export interface PaletteGroup<T extends PaletteEntry> {
  heading: string;
  items: readonly T[];
  /**
   * Where the group goes among groups whose best items match equally well, lowest first: a page's name
   * opens that page before it syncs a wallet that bears the same name.
   */
  tieOrder: number;
}

/**
 * The groups as the palette shows them for what was typed. With nothing typed, all of them in the order
 * given. Otherwise only the items that match, each group's best first, and the groups by their best
 * item, so the first item shown, the one Enter runs, is the best match of all.
 */
export function rankPalette<T extends PaletteEntry>(
  groups: readonly PaletteGroup<T>[],
  typed: string,
): PaletteGroup<T>[] {
  const wanted = typed.trim().toLowerCase();
  if (wanted === "") return groups.filter((g) => g.items.length > 0);
  // The sort marks down a letter of another case ever so slightly, enough to put "sync Home node" before
  // "go Node" for "node" and never reach the tie: both sides are compared in lower case.
  const ranked = groups.map((group) => {
    const scored = group.items
      .map((item) => ({ item, score: defaultFilter(item.search.toLowerCase(), wanted) }))
      .filter((s) => s.score > 0)
      .sort((a, b) => b.score - a.score);
    return { group: { ...group, items: scored.map((s) => s.item) }, best: scored[0]?.score ?? 0 };
  });
  return ranked
    .filter((r) => r.best > 0)
    .sort((a, b) => b.best - a.best || a.group.tieOrder - b.group.tieOrder)
    .map((r) => r.group);
}
