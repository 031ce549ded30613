import { afterEach, describe, expect, it, vi } from "vitest";
import type { PeltoHost } from "@/host/bridge";
import { listWallets, markAlertsRead, planSpend, vaultStatus } from "./index";

function installHost(invoke: PeltoHost["invoke"]) {
  const host: PeltoHost = {
    invoke,
    listen: () => () => undefined,
    version: async () => "0.6.0",
    ask: async () => false,
  };
  vi.stubGlobal("window", { __PELTO__: host });
}

describe("the API layer", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("leaves undefined arguments out and keeps null", async () => {
    const invoke = vi.fn(async () => null);
    installHost(invoke);
    await listWallets();
    await markAlertsRead();
    await planSpend({
      walletId: "w",
      destinationAddress: "bc1q",
      amountSats: 1000,
      optimization: "fee",
      feeRateSatPerVb: 2,
      currentPriceFiatPerBtc: undefined,
    });
    expect(invoke.mock.calls).toEqual([
      ["list_wallets", {}],
      ["mark_alerts_read", { ids: null }],
      ["plan_spend", { walletId: "w", destinationAddress: "bc1q", amountSats: 1000, optimization: "fee", feeRateSatPerVb: 2 }],
    ]);
  });

  it.each<[string, unknown]>([
    ["a plain string", "vault is locked"],
    ["an Error wrapping the message", new Error("vault is locked")],
    ["an object with a message", { message: "vault is locked" }],
  ])("rejects with the plain message when the host rejects with %s", async (_name, rejection) => {
    installHost(() => Promise.reject(rejection));
    await expect(vaultStatus()).rejects.toBe("vault is locked");
  });

  it("rejects with a clear message when no host is present", async () => {
    vi.stubGlobal("window", {});
    await expect(vaultStatus()).rejects.toBe("The application host is not available.");
  });
});
