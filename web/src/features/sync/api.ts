// One typed wrapper per sync command.
import { create } from "zustand";
import { call } from "@/api/commands";
import type { SyncResult } from "./commands";

export type * from "./commands";

/**
 * The syncs this page has asked for and not yet heard back from, by wallet id. It outlives the pages, so
 * every page that offers a wallet's Sync shows it running until its answer comes, whichever page started it.
 */
export const useRunningSyncs = create<{ running: Readonly<Record<string, Promise<SyncResult>>> }>()(() => ({
  running: {},
}));

/** Whether a sync of the wallet `id` is running. */
export const useWalletSyncing = (id: string | null | undefined) =>
  useRunningSyncs((s) => id != null && id in s.running);

/** Whether a sync of any wallet is running. */
export const useAnySyncing = () => useRunningSyncs((s) => Object.keys(s.running).length > 0);

/** How a press of a Sync button tells the user what its sync came to. */
export type SyncReport = { synced: (result: SyncResult) => void; failed: (error: unknown) => void };

// The wallets whose running sync already has a press waiting to report its outcome.
const reported = new Set<string>();

/**
 * Syncs one wallet. While a sync of that wallet is running, a second call joins it and answers what it
 * answers: the back end would otherwise queue a whole second scan of the wallet behind the first.
 * `report`, given by a press, is called once the sync ends unless another press's report already waits on
 * it, so one sync shows one outcome, in the words of the press that started it (or of the first press that
 * joined a sync the periodic check started).
 */
export function syncWallet(id: string, report?: SyncReport): Promise<SyncResult> {
  let sync = useRunningSyncs.getState().running[id];
  if (!sync) {
    const started = call("sync_wallet", { id }).finally(() => {
      reported.delete(id);
      useRunningSyncs.setState(({ running: all }) => {
        const rest = { ...all };
        delete rest[id];
        return { running: rest };
      });
    });
    useRunningSyncs.setState(({ running: all }) => ({ running: { ...all, [id]: started } }));
    sync = started;
  }
  if (report && !reported.has(id)) {
    reported.add(id);
    sync.then(report.synced, report.failed);
  }
  return sync;
}

export const acknowledgePublicElectrum = (host: string, port: number) =>
  call("acknowledge_public_electrum", { host, port });
