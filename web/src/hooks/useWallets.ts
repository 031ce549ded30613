import { useQuery } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { listWallets } from "@/features/wallets/api";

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
