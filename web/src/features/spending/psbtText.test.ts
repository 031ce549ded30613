import { describe, expect, it } from "vitest";
import { amountSatsFromBtc } from "./psbtText";
import { feeSuggestion } from "./SpendPage";

describe("the Spend page's readings", () => {
  it.each([
    ["0.00012345", 12345],
    ["0.1", 10_000_000],
    ["1", 100_000_000],
    ["0.00000001", 1],
  ])("reads %s BTC as %i sats", (text, sats) => expect(amountSatsFromBtc(text)).toBe(sats));

  it("suggests the public half-hour rate, else a 3-block node estimate, else nothing", () => {
    const base = { source: "electrum", core_estimates: [], public_estimate: null, explorer_status: "disabled" };
    expect(feeSuggestion({ ...base, source: "mempool", public_estimate: { half_hour_fee: 12 } } as never)).toBe(
      "Suggested: 12 sat/vB (~30 min) · source: mempool",
    );
    expect(
      feeSuggestion({ ...base, core_estimates: [{ target_blocks: 3, sat_per_vb: 4.25 }] } as never),
    ).toBe("Suggested: 4.3 sat/vB (~3 blocks) · source: Electrum server");
    expect(
      feeSuggestion({ ...base, source: "core", core_estimates: [{ target_blocks: 3, sat_per_vb: 7 }] } as never),
    ).toBe("Suggested: 7.0 sat/vB (~3 blocks) · source: Bitcoin Core");
    expect(feeSuggestion({ ...base, core_estimates: [{ target_blocks: 3, sat_per_vb: null }] } as never)).toBe(
      "No local fee estimate. Enter a rate.",
    );
    expect(feeSuggestion(undefined)).toBe("No local fee estimate. Enter a rate.");
  });
});
