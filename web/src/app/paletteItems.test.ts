import { describe, expect, it } from "vitest";
import type { Wallet } from "@/features/wallets/commands";
import { paletteFilter, syncedDescription, walletItems } from "./paletteItems";

const wallet = (name: string, source_type: string, archived = false, id = name.toLowerCase()) =>
  ({ id, name, source_type, archived }) as Wallet;

describe("palette wallet items", () => {
  it("offers sync for wallets that are not manual, archive for every listed one, nothing for archived ones", () => {
    const items = walletItems([wallet("Cold", "descriptor"), wallet("Exchange", "manual"), wallet("Old", "xpub", true)]);
    expect(items.map((i) => [i.label, i.search])).toEqual([
      ["Sync Cold", "sync Cold"],
      ["Archive Cold", "archive Cold"],
      ["Archive Exchange", "archive Exchange"],
    ]);
  });

  it("keeps two wallets of one name apart, while typing matches only the visible words", () => {
    const items = walletItems([wallet("Same", "xpub", false, "7f3e-a"), wallet("Same", "xpub", false, "c0de-b")]);
    expect(new Set(items.map((i) => i.value)).size).toBe(items.length);
    for (const item of items) {
      expect(paletteFilter(item.value, item.search.toLowerCase(), [item.search])).toBeGreaterThan(0);
      expect(paletteFilter(item.value, "c0de", [item.search])).toBe(0);
    }
  });

  it.each<[number, string]>([
    [0, "No new activity"],
    [1, "1 new coin"],
    [3, "3 new coins"],
  ])("a sync with %i new coins says %s", (n, text) => {
    expect(syncedDescription(n)).toBe(text);
  });
});
