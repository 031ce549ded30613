import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { syncWallet } from "@/features/sync/api";
import { errorText } from "@/host/bridge";
import { toast } from "@/components/ui/toast-store";
import { invalidateAll } from "@/lib/queryClient";
import { parsePublicServerError } from "@/stores/publicServer";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/**
 * Syncs one wallet from its row, toasts what came in under the wallet's name (one sync runs at a time, so
 * the toasts tell which rows were synced), and remembers which row is spinning.
 */
export function useWalletSync() {
  const queryClient = useQueryClient();
  const [syncingId, setSyncingId] = useState<string | null>(null);
  const sync = useMutation({
    mutationFn: (wallet: { id: string; name: string }) => syncWallet(wallet.id),
    onMutate: (wallet) => setSyncingId(wallet.id),
    onSettled: () => setSyncingId(null),
    onSuccess: (r, wallet) => {
      invalidateAll(queryClient, [QK.wallets, QK.portfolioSummary, QK.snapshotWallets]);
      const parts: string[] = [];
      if (r.new_utxos > 0) parts.push(plural(r.new_utxos, "new coin"));
      if (r.new_transactions > 0) parts.push(plural(r.new_transactions, "new transaction"));
      toast({ title: `Synced ${wallet.name}`, description: parts.length ? parts.join(", ") : "No new activity", variant: "success" });
    },
    onError: (e, wallet) => {
      // A server run by someone else needs the user's agreement first; once given, the same sync runs again.
      if (parsePublicServerError(e, () => sync.mutate(wallet))) return;
      toast({ title: `Couldn't sync ${wallet.name}`, description: errorText(e), variant: "destructive" });
    },
  });
  return { sync: (wallet: { id: string; name: string }) => sync.mutate(wallet), isPending: sync.isPending, syncingId };
}

export type WalletSync = ReturnType<typeof useWalletSync>;
