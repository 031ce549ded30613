import { describe, expect, it } from "vitest";
import { basisLine, bucketLabel, filterByStatus, outpointText } from "./coinText";
import type { Utxo } from "./commands";

const coin = (id: string, is_frozen: boolean) => ({ id, is_frozen }) as Utxo;

describe("coin page texts", () => {
  it("picks the readiness sentence and the plural by the total", () => {
    const r = (total_utxos: number, missing: number, ready: boolean) => basisLine({ total_utxos, missing, ready, with_basis: total_utxos - missing });
    expect(r(0, 0, false)).toBe("Cost basis: no coins yet.");
    expect(r(1, 0, true)).toBe('Cost basis: ready. All 1 coin have a cost and date, so "Lowest tax impact" is available in Spend.');
    expect(r(3, 2, false)).toBe('Cost basis: 2 of 3 coins missing a cost and date. "Lowest tax impact" only uses coins that have one.');
  });

  it("filters by status in the loaded order", () => {
    const coins = [coin("a", true), coin("b", false), coin("c", true)];
    expect(filterByStatus(coins, "all").map((c) => c.id)).toEqual(["a", "b", "c"]);
    expect(filterByStatus(coins, "frozen").map((c) => c.id)).toEqual(["a", "c"]);
    expect(filterByStatus(coins, "unfrozen").map((c) => c.id)).toEqual(["b"]);
  });

  it("labels buckets and outpoints", () => {
    expect(bucketLabel("whale")).toBe("Whale (10M+)");
    expect(bucketLabel("odd")).toBe("odd");
    expect(outpointText({ txid: "0123456789abcdef0123456789abcdef", vout: 2 })).toBe("01234567…89abcdef:2");
  });
});
