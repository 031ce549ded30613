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

/**
 * How a press of a Sync button tells the user what its sync came to, in the words of the place pressed,
 * `from` (a page whose own content shows what a sync found has nothing to say on success).
 */
export type SyncReport = { from: string; synced: (result: SyncResult) => void; failed: (error: unknown) => void };

// For each wallet's running sync, the places whose press waits to report its outcome.
const reporting = new Map<string, Set<string>>();

/**
 * Syncs one wallet. While a sync of that wallet is running, a second call joins it and answers what it
 * answers: the back end would otherwise queue a whole second scan of the wallet behind the first.
 * `report`, given by a press, is called once that sync ends, whether the press started it or joined it
 * (one started by the periodic check included). A place pressed again while its report waits adds none:
 * the same words would show twice for one sync.
 */
export function syncWallet(id: string, report?: SyncReport): Promise<SyncResult> {
  let sync = useRunningSyncs.getState().running[id];
  if (!sync) {
    const started = call("sync_wallet", { id }).finally(() => {
      reporting.delete(id);
      useRunningSyncs.setState(({ running: all }) => {
        const rest = { ...all };
        delete rest[id];
        return { running: rest };
      });
    });
    useRunningSyncs.setState(({ running: all }) => ({ running: { ...all, [id]: started } }));
    sync = started;
  }
  if (report) {
    const waiting = reporting.get(id) ?? new Set<string>();
    reporting.set(id, waiting);
    if (!waiting.has(report.from)) {
      waiting.add(report.from);
      sync.then(report.synced, report.failed);
    }
  }
  return sync;
}

export const acknowledgePublicElectrum = (host: string, port: number) =>
  call("acknowledge_public_electrum", { host, port });
