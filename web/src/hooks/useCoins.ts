import { useQuery } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { listUtxos, utxoDistribution } from "@/features/coins/api";

// Coins and their distribution for one wallet, or every wallet when `walletId` is undefined, with the
// archived wallets' coins when `includeArchived`. The pages read them through here, so the same choice is
// one cache entry wherever it shows.
const walletKey = (walletId: string | undefined) => walletId ?? "all";

export function useCoins(walletId?: string, includeArchived = false) {
  return useQuery({
    queryKey: [QK.utxos, walletKey(walletId), includeArchived],
    queryFn: () => listUtxos({ wallet_id: walletId, include_archived: includeArchived }),
  });
}

export function useCoinDistribution(walletId?: string, includeArchived = false) {
  return useQuery({
    queryKey: [QK.utxoDistribution, walletKey(walletId), includeArchived],
    queryFn: () => utxoDistribution(walletId, includeArchived),
  });
}
