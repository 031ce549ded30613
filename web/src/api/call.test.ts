import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { listWallets, type Wallet } from "@/features/wallets/api";
import { call } from "./commands";
import { vaultStatus } from "@/features/vault/api";
import { markAlertsRead } from "@/features/alerts/api";
import { planSpend } from "@/features/spending/api";

describe("the API layer", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("leaves undefined arguments out and keeps null", async () => {
    const host = installFakeHost({ list_wallets: () => [], mark_alerts_read: () => null, plan_spend: () => ({}) });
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
    expect(host.calls).toEqual([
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
    installFakeHost({
      vault_status: () => {
        throw rejection;
      },
    });
    await expect(vaultStatus()).rejects.toBe("vault is locked");
  });

  it("rejects with a clear message when no host is present", async () => {
    vi.stubGlobal("window", {});
    await expect(vaultStatus()).rejects.toBe("The application host is not available.");
  });
});

describe("the typed command map", () => {
  it("refuses misspelt commands, missing or wrong arguments and wrong answer shapes at compile time", () => {
    // Never run: the type checker (npm run typecheck, part of the build) holds each expected error.
    const unchecked = () => {
      // @ts-expect-error a command outside the map
      void call("list_walets");
      // @ts-expect-error a required argument left out
      void call("archive_wallet", { id: "w" });
      // @ts-expect-error an argument of the wrong type
      void call("set_auto_lock", { minutes: "5" });
      // @ts-expect-error the answer is a list of wallets, not one
      const wallet: Promise<Wallet> = call("list_wallets");
      return wallet;
    };
    expect(typeof unchecked).toBe("function");
  });
});
