import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { syncWallet, useRunningSyncs } from "./api";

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
});
