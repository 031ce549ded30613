import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { syncWallet } from "@/features/sync/api";
import { errorText } from "@/host/bridge";
import { toast } from "@/components/ui/toast-store";
import { invalidateAll } from "@/lib/queryClient";
import { parsePublicServerError } from "@/stores/publicServer";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** Syncs one wallet from its row, toasts what came in, and remembers which row is spinning. */
export function useWalletSync() {
  const queryClient = useQueryClient();
  const [syncingId, setSyncingId] = useState<string | null>(null);
  const sync = useMutation({
    mutationFn: (id: string) => syncWallet(id),
    onMutate: (id) => setSyncingId(id),
    onSettled: () => setSyncingId(null),
    onSuccess: (r) => {
      invalidateAll(queryClient, [QK.wallets, QK.portfolioSummary, QK.snapshotWallets]);
      const parts: string[] = [];
      if (r.new_utxos > 0) parts.push(plural(r.new_utxos, "new coin"));
      if (r.new_transactions > 0) parts.push(plural(r.new_transactions, "new transaction"));
      toast({ title: "Sync complete", description: parts.length ? parts.join(", ") : "No new activity", variant: "success" });
    },
    onError: (e, id) => {
      // A server run by someone else needs the user's agreement first; once given, the same sync runs again.
      if (parsePublicServerError(e, () => sync.mutate(id))) return;
      toast({ title: "Sync failed", description: errorText(e), variant: "destructive" });
    },
  });
  return { sync: (id: string) => sync.mutate(id), isPending: sync.isPending, syncingId };
}

export type WalletSync = ReturnType<typeof useWalletSync>;
