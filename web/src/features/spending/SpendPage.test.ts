import { describe, expect, it } from "vitest";
import { feeSuggestion } from "./SpendPage";

describe("the Spend page's fee suggestion", () => {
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
