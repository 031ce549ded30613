import { describe, expect, it } from "vitest";
import type { Wallet } from "./api";
import { buildAssetTree } from "./MapPage";

const wallet = (id: string, custody: string, manual: number | null = null) =>
  ({ id, name: `W ${id}`, custody_type: custody, network: "bitcoin", source_type: "descriptor", risk_level: "low",
     master_fingerprint: null, manual_balance_sats: manual }) as unknown as Wallet;
const coin = (id: string, wallet_id: string, amount_sats: number) => ({
  id, wallet_id, txid: "ab".repeat(32), vout: 1, amount_sats, confirmations: 3, is_frozen: false, label: null,
});

describe("buildAssetTree", () => {
  it("groups wallets by custody type in first-seen order and values each by its balance, else coins plus typed figure", () => {
    const wallets = [wallet("a", "exchange", 5), wallet("b", "cold_storage"), wallet("c", "exchange", 7)];
    const coins = new Map([["b", [coin("u1", "b", 100), coin("u2", "b", 20)]], ["c", [coin("u3", "c", 1)]]]);
    const balances = new Map([["a", 1000]]);
    const root = buildAssetTree(wallets, coins, balances, (s) => `${s}`);

    expect(root.children.map((g) => [g.id, g.sats])).toEqual([["custody-exchange", 1008], ["custody-cold_storage", 120]]);
    expect(root.sats).toBe(1128);
    const [exchange, cold] = root.children;
    expect(exchange.children.map((w) => [w.id, w.sats])).toEqual([["wallet-a", 1000], ["wallet-c", 8]]);
    expect(cold.children[0].children.map((u) => u.label)).toEqual(["abababab…abababab:1", "abababab…abababab:1"]);
    expect(cold.children[0].detail).toContainEqual(["master_fingerprint", "not on file"]);
  });
});
