import { describe, expect, it } from "vitest";
import { walletChoiceName } from "./walletDisplay";

const w = (id: string, name: string, custody_type = "cold_storage") => ({ id, name, custody_type });

describe("a wallet's name in a list to pick from", () => {
  const list = [w("a", "Savings"), w("b", "Savings", "hot_wallet"), w("c", "Vault"), w("d", "savings")];
  it.each<[string, string]>([
    ["a", "Savings · Cold storage"],
    ["b", "Savings · Hot wallet"],
    // A name of its own reads alone; names differing in case are already told apart.
    ["c", "Vault"],
    ["d", "savings"],
  ])("wallet %s reads %s", (id, text) => {
    expect(walletChoiceName(list.find((x) => x.id === id)!, list)).toBe(text);
  });
});
