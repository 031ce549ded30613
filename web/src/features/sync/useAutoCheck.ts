import { useEffect } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { listWallets } from "@/features/wallets/api";
import { syncWallet } from "./api";
import { checkAddressLists, listAddressLists } from "@/features/address_lists/api";
import { QK } from "@/api/queryKeys";
import { invalidateAll } from "@/lib/queryClient";
import { usePrefsStore } from "@/stores/prefs";

/** The keys a periodic check marks stale once it has run. */
export const AUTO_CHECK_STALE_KEYS = [
  QK.alerts,
  QK.receive,
  QK.addressLists,
  QK.portfolioSummary,
  QK.wallets,
  QK.balanceAlerts,
] as const;

/**
 * One periodic check: sync every wallet that is not manual, one after the other, then check the saved
 * address lists when some list holds an address. Failures are ignored, except that a failed wallet list
 * ends the run before anything is marked stale.
 */
export async function runAutoCheck(queryClient: QueryClient): Promise<void> {
  let wallets;
  try {
    wallets = await listWallets(false);
  } catch {
    return;
  }
  for (const wallet of wallets) {
    if (wallet.source_type === "manual") continue;
    try {
      await syncWallet(wallet.id);
    } catch {
      // A refused or failed sync waits for the next run.
    }
  }
  try {
    const lists = await listAddressLists();
    if (lists.some((list) => list.addresses.length > 0)) await checkAddressLists();
  } catch {
    // As above.
  }
  invalidateAll(queryClient, AUTO_CHECK_STALE_KEYS);
}

/** Runs the periodic check every `autoCheckMinutes` while the shell is shown; 0 turns it off. */
export function useAutoCheck(): void {
  const minutes = usePrefsStore((s) => s.autoCheckMinutes);
  const queryClient = useQueryClient();
  useEffect(() => {
    if (!minutes) return;
    let running = false;
    const timer = setInterval(() => {
      if (running) return;
      running = true;
      void runAutoCheck(queryClient).finally(() => {
        running = false;
      });
    }, minutes * 60_000);
    return () => clearInterval(timer);
  }, [minutes, queryClient]);
}
