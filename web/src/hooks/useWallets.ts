import { useQuery } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { listWalletBalances, listWallets } from "@/features/wallets/api";

/**
 * The wallet list, with the archived ones when `includeArchived`. Every page reads it through here, so
 * the pages share one cached list per choice instead of asking again under keys of their own.
 */
export function useWallets(includeArchived = false, { enabled = true }: { enabled?: boolean } = {}) {
  return useQuery({
    queryKey: [QK.wallets, includeArchived],
    queryFn: () => listWallets(includeArchived),
    enabled,
  });
}

/**
 * Each wallet's balance, shared the same way. Kept under the portfolio summary's key, so whatever marks
 * the totals stale marks the balances stale too.
 */
export function useWalletBalances(includeArchived = false) {
  return useQuery({
    queryKey: [QK.portfolioSummary, QK.walletBalances, includeArchived],
    queryFn: () => listWalletBalances(includeArchived),
  });
}
