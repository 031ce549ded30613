import { useMutation, useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { syncWallet, useAnySyncing, useRunningSyncs } from "@/features/sync/api";
import { errorText } from "@/host/bridge";
import { toast } from "@/components/ui/toast-store";
import { invalidateAll } from "@/lib/queryClient";
import { parsePublicServerError } from "@/stores/publicServer";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/**
 * Syncs one wallet from its row and toasts what came in under the wallet's name (one sync runs at a time, so
 * the toasts tell which rows were synced). Which rows spin comes from the running syncs, which outlive the
 * page: leaving Portfolio and coming back shows a sync still running, and its toast comes either way.
 */
export function useWalletSync() {
  const queryClient = useQueryClient();
  const running = useRunningSyncs((s) => s.running);
  const anyRunning = useAnySyncing();
  const sync = useMutation({
    mutationFn: (wallet: { id: string; name: string }) =>
      syncWallet(wallet.id, {
        from: "wallets",
        synced: (r) => {
          const parts: string[] = [];
          if (r.new_utxos > 0) parts.push(plural(r.new_utxos, "new coin"));
          if (r.new_transactions > 0) parts.push(plural(r.new_transactions, "new transaction"));
          toast({ title: `Synced ${wallet.name}`, description: parts.length ? parts.join(", ") : "No new activity", variant: "success" });
        },
        failed: (e) => {
          // A server run by someone else needs the user's agreement first; once given, the same sync runs again.
          if (parsePublicServerError(e, () => sync.mutate(wallet))) return;
          toast({ title: `Couldn't sync ${wallet.name}`, description: errorText(e), variant: "destructive" });
        },
      }),
    onSuccess: () => invalidateAll(queryClient, [QK.wallets, QK.portfolioSummary, QK.snapshotWallets]),
  });
  return {
    sync: (wallet: { id: string; name: string }) => sync.mutate(wallet),
    anyRunning,
    isRunning: (id: string) => id in running,
  };
}

export type WalletSync = ReturnType<typeof useWalletSync>;
