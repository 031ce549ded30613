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
  it("reports each sync's outcome to every place whose press started or joined it, once a place", async () => {
    const answer: Record<string, { ok: () => void; fail: () => void }> = {};
    installFakeHost({
      sync_wallet: ({ id }) =>
        new Promise((ok, fail) => {
          answer[id as string] = { ok: () => ok(result(id as string)), fail: () => fail("electrum error: refused") };
        }),
    });
    const told: string[] = [];
    const press = (from: string, quietOnSuccess = false): SyncReport => ({
      from,
      synced: (r) => (quietOnSuccess ? undefined : told.push(`${from} synced ${r.wallet_id}`)),
      failed: (e) => told.push(`${from} failed: ${String(e)}`),
    });
    const settled = (p: Promise<unknown>) => p.then(() => undefined, () => undefined);
    const run = async (id: string, presses: (SyncReport | undefined)[], end: "ok" | "fail") => {
      const all = presses.map((p) => syncWallet(id, p));
      await vi.waitFor(() => expect(answer[id]).toBeDefined());
      answer[id][end]();
      await Promise.all(all.map(settled));
      delete answer[id];
    };

    // A page that shows what a sync found says nothing on success; the palette that joined its sync speaks.
    await run("a", [press("receive", true), press("palette"), press("palette")], "ok");
    expect(told.splice(0)).toEqual(["palette synced a"]);
    // A failure reaches every place that waits, the quiet one too.
    await run("a", [press("receive", true), press("palette"), press("wallets")], "fail");
    expect(told.splice(0)).toEqual([
      "receive failed: electrum error: refused",
      "palette failed: electrum error: refused",
      "wallets failed: electrum error: refused",
    ]);
    // A sync started by no press (the periodic check) is reported to each press that joins it.
    await run("b", [undefined, press("palette"), press("wallets")], "ok");
    expect(told.splice(0)).toEqual(["palette synced b", "wallets synced b"]);
    // The next sync is reported afresh.
    await run("b", [press("palette")], "ok");
    expect(told).toEqual(["palette synced b"]);
  });
});
