import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { syncWallet, useRunningSyncs, type SyncReport } from "./api";

const result = (wallet_id: string) => ({ wallet_id, new_addresses: 0, new_utxos: 1, new_transactions: 0, balance_sats: 5 });

describe("the running syncs", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("joins a second sync of a running wallet, runs another wallet's, and forgets each once it answers or fails", async () => {
    const answer: Record<string, { ok: () => void; fail: () => void }> = {};
    const host = installFakeHost({
      sync_wallet: ({ id }) =>
        new Promise((ok, fail) => {
          answer[id as string] = { ok: () => ok(result(id as string)), fail: () => fail("electrum error: refused") };
        }),
    });
    const running = () => Object.keys(useRunningSyncs.getState().running).sort();

    const first = syncWallet("a");
    const again = syncWallet("a");
    const other = syncWallet("b");
    expect(running()).toEqual(["a", "b"]);
    await vi.waitFor(() => expect(Object.keys(answer).sort()).toEqual(["a", "b"]));
    expect(host.calls.map(([, args]) => args.id)).toEqual(["a", "b"]);

    answer.a.ok();
    await expect(first).resolves.toEqual(result("a"));
    await expect(again).resolves.toEqual(result("a"));
    expect(running()).toEqual(["b"]);

    answer.b.fail();
    await expect(other).rejects.toBe("electrum error: refused");
    expect(running()).toEqual([]);

    // Once it has answered, the next press asks the back end again.
    const next = syncWallet("a");
    await vi.waitFor(() => expect(host.calls).toHaveLength(3));
    answer.a.ok();
    await expect(next).resolves.toEqual(result("a"));
  });
  it("reports each sync's outcome once, through the first press that waits on it", async () => {
    const answer: Record<string, { ok: () => void; fail: () => void }> = {};
    installFakeHost({
      sync_wallet: ({ id }) =>
        new Promise((ok, fail) => {
          answer[id as string] = { ok: () => ok(result(id as string)), fail: () => fail("electrum error: refused") };
        }),
    });
    const told: string[] = [];
    const press = (who: string): SyncReport => ({
      synced: (r) => told.push(`${who} synced ${r.wallet_id}`),
      failed: (e) => told.push(`${who} failed: ${String(e)}`),
    });
    const settled = (p: Promise<unknown>) => p.then(() => undefined, () => undefined);

    // Pressed twice: the first press speaks for both, whether the sync answers or fails.
    const both = [syncWallet("a", press("row")), syncWallet("a", press("palette"))];
    await vi.waitFor(() => expect(answer.a).toBeDefined());
    answer.a.ok();
    await Promise.all(both.map(settled));
    delete answer.a;
    const failing = [syncWallet("a", press("palette")), syncWallet("a", press("row"))];
    await vi.waitFor(() => expect(answer.a).toBeDefined());
    answer.a.fail();
    await Promise.all(failing.map(settled));

    // A sync started by no press (the periodic check) is reported by the first press that joins it.
    const quiet = [syncWallet("b"), syncWallet("b", press("palette")), syncWallet("b", press("row"))];
    await vi.waitFor(() => expect(answer.b).toBeDefined());
    answer.b.ok();
    await Promise.all(quiet.map(settled));

    expect(told).toEqual(["row synced a", "palette failed: electrum error: refused", "palette synced b"]);
  });
});
