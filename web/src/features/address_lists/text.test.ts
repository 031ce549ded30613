import { describe, expect, it } from "vitest";
import { checkToast, plural, roomLeft, skippedLines } from "./text";

describe("saved-address texts", () => {
  it("counts the room left from fresh and given-out addresses, never below 0", () => {
    expect(roomLeft({ fresh: 17, given_out: 0 })).toBe(3);
    expect(roomLeft({ fresh: 10, given_out: 10 })).toBe(0);
    expect(roomLeft({ fresh: 15, given_out: 9 })).toBe(0);
  });

  it("lists the first four skipped pieces cut to 18 characters, always followed by an ellipsis", () => {
    const skipped = ["0123456789", "x".repeat(30), "c", "d", "e"].map((text) => ({ text, reason: "not a bitcoin address" }));
    expect(skippedLines(skipped).split("\n")).toEqual([
      "0123456789…: not a bitcoin address",
      `${"x".repeat(18)}…: not a bitcoin address`,
      "c…: not a bitcoin address",
      "d…: not a bitcoin address",
    ]);
    expect([plural(1), plural(0), plural(2)]).toEqual(["", "es", "es"]);
  });

  it.each<[string, string | null, string[], string]>([
    ["a list on the server's chain", "bitcoin", ["bitcoin"], "No new payments"],
    ["a list of an unknown name reads as bitcoin", "bitcoin", ["Mainnet"], "No new payments"],
    ["one of two lists on the server's chain", "testnet", ["bitcoin", "testnet"], "No new payments"],
    ["no server asked", null, ["bitcoin"], "No new payments"],
    ["every list on another chain", "testnet", ["bitcoin", "signet"], "No list is on the server's network"],
  ])("a check with %s says so", (_, server, networks, title) => {
    const lists = [...networks.map((network) => ({ network, addresses: [{}] })), { network: "regtest", addresses: [] }];
    const toast = checkToast({ checked: 2, newly_used: 0, new_alerts: 0, server_network: server }, lists);
    expect(toast.title).toBe(title);
  });

  it("names both sides when no list is on the server's network", () => {
    const lists = [{ network: "bitcoin", addresses: [{}] }];
    expect(checkToast({ checked: 1, newly_used: 0, new_alerts: 0, server_network: "regtest" }, lists).description).toBe(
      "The server follows regtest; your saved addresses are for bitcoin.",
    );
  });
});
