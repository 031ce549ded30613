// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { renderHook } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { installFakeHost } from "@/test/fakeHost";
import { usePrefsStore } from "@/stores/prefs";
import { AUTO_CHECK_STALE_KEYS, runAutoCheck, useAutoCheck } from "./useAutoCheck";

const wallet = (id: string, source_type: string) => ({ id, source_type });

describe("the periodic check", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    {
      name: "syncs only wallets that are not manual, in order, and skips lists without addresses",
      wallets: [wallet("a", "descriptor"), wallet("m", "manual"), wallet("b", "address")],
      lists: [{ id: "l", name: "L", addresses: [] }],
      expected: ["list_wallets", "sync_wallet a", "sync_wallet b", "list_address_lists"],
    },
    {
      name: "checks the lists when one holds an address",
      wallets: [wallet("m", "manual")],
      lists: [{ id: "l", name: "L", addresses: [] }, { id: "k", name: "K", addresses: [{ id: "s" }] }],
      expected: ["list_wallets", "list_address_lists", "check_address_lists"],
    },
  ])("$name", async ({ wallets, lists, expected }) => {
    const host = installFakeHost({
      list_wallets: () => wallets,
      sync_wallet: () => ({}),
      list_address_lists: () => lists,
      check_address_lists: () => ({ checked: 1, newly_used: 0, new_alerts: 0, server_network: "bitcoin" }),
    });
    const client = new QueryClient();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await runAutoCheck(client);
    expect(host.calls.map(([c, a]) => (c === "sync_wallet" ? `${c} ${a.id}` : c))).toEqual(expected);
    expect(host.calls[0][1]).toEqual({ includeArchived: false });
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey?.[0])).toEqual([...AUTO_CHECK_STALE_KEYS]);
  });

  it("goes on past failed syncs and a failed list check, and still marks data stale", async () => {
    const host = installFakeHost({
      list_wallets: () => [wallet("a", "xpub"), wallet("b", "xpub")],
      sync_wallet: ({ id }) => {
        if (id === "a") throw "PUBLIC_SERVER_NOT_ACKNOWLEDGED|electrum.example|50002";
        return {};
      },
      list_address_lists: () => {
        throw "database not initialized";
      },
    });
    const client = new QueryClient();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await runAutoCheck(client);
    expect(host.commands()).toEqual(["list_wallets", "sync_wallet", "sync_wallet", "list_address_lists"]);
    expect(invalidate).toHaveBeenCalledTimes(AUTO_CHECK_STALE_KEYS.length);
  });

  it("ends silently, marking nothing, when the wallet list fails", async () => {
    const host = installFakeHost({
      list_wallets: () => {
        throw "database not initialized";
      },
    });
    const client = new QueryClient();
    const invalidate = vi.spyOn(client, "invalidateQueries");
    await expect(runAutoCheck(client)).resolves.toBeUndefined();
    expect(host.commands()).toEqual(["list_wallets"]);
    expect(invalidate).not.toHaveBeenCalled();
  });
});

describe("the periodic check's timer", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("first runs one full period after it starts, never twice at once, and stops when switched off", async () => {
    vi.useFakeTimers();
    let finishSync: () => void = () => undefined;
    const host = installFakeHost({
      list_wallets: () => [wallet("a", "descriptor")],
      sync_wallet: () => new Promise<void>((resolve) => (finishSync = resolve)),
      list_address_lists: () => [],
    });
    usePrefsStore.setState({ autoCheckMinutes: 15 });
    const client = new QueryClient();
    const hook = renderHook(() => useAutoCheck(), {
      wrapper: ({ children }) => createElement(QueryClientProvider, { client }, children),
    });
    const runs = () => host.commands().filter((c) => c === "list_wallets").length;

    await vi.advanceTimersByTimeAsync(15 * 60_000 - 1);
    expect(runs()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs()).toBe(1);
    await vi.advanceTimersByTimeAsync(15 * 60_000); // the sync still runs: this tick is skipped
    expect(runs()).toBe(1);
    finishSync();
    await vi.advanceTimersByTimeAsync(15 * 60_000);
    expect(runs()).toBe(2);
    finishSync();

    usePrefsStore.setState({ autoCheckMinutes: 0 });
    hook.rerender();
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(runs()).toBe(2);
    hook.unmount();
  });
});
