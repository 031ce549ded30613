import { describe, expect, it } from "vitest";
import { checkToast, plural, roomLeft, skippedLines } from "./text";

describe("saved-address texts", () => {
  it("counts the room left from fresh and given-out addresses, never below 0", () => {
    expect(roomLeft({ fresh: 17, given_out: 0 })).toBe(3);
    expect(roomLeft({ fresh: 10, given_out: 10 })).toBe(0);
    expect(roomLeft({ fresh: 15, given_out: 9 })).toBe(0);
  });

  it("lists the first four skipped pieces, each cut in its middle only when long, never two alike", () => {
    const address = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
    const lookalike = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdx";
    const lines = (pieces: [string, string][]) =>
      skippedLines(pieces.map(([text, reason]) => ({ text, reason, cut: false }))).split("\n");
    expect(
      lines([
        [address, "already saved in Cake"],
        ["not-an-address", "not a bitcoin address"],
        ["bc1qar0srrr7xfkvy5l643lydnw9re5xxxxxxxxxx", "not a bitcoin address"],
        ["x".repeat(19), "not a bitcoin address"],
        ["e", "not a bitcoin address"],
      ]),
    ).toEqual([
      "bc1qar0s…zzwf5mdq: already saved in Cake",
      "not-an-address: not a bitcoin address",
      "bc1qar0s…xxxxxxxx: not a bitcoin address",
      `${"x".repeat(19)}: not a bitcoin address`,
    ]);
    // Pieces that differ in one character near their end keep enough of the end to show it.
    expect(lines([[address, "already saved in Cake"], [lookalike, "not a bitcoin address"], [address, "given twice"]])).toEqual([
      "bc1qar0s…zzwf5mdq: already saved in Cake",
      "bc1qar0s…zzwf5mdx: not a bitcoin address",
      "bc1qar0s…zzwf5mdq: given twice",
    ]);
    // Pieces that differ only in their middle are cut where they differ no more.
    const middle = (c: string) => `bc1q${"a".repeat(16)}${c}${"b".repeat(16)}`;
    const [one, other] = lines([[middle("1"), "r"], [middle("2"), "r"]]).map((l) => l.slice(0, -3));
    expect(one).not.toBe(other);
    expect([one, other]).toEqual([middle("1"), middle("2")]);
    expect([plural(1), plural(0), plural(2)]).toEqual(["", "es", "es"]);
  });

  // A piece the back end cut comes as its start and "…" (80 characters at least): the "…" stays the end of its
  // line, so the cut shows however much of it is kept.
  it.each<[string, { text: string; cut: boolean }[], string[]]>([
    ["a cut piece with its cut", [{ text: `${"a".repeat(80)}…`, cut: true }], ["aaaaaaaa…aaaaaaa…"]],
    [
      "cut pieces that differ next to the cut by what comes before it",
      [
        { text: `${"a".repeat(79)}1…`, cut: true },
        { text: `${"a".repeat(79)}2…`, cut: true },
      ],
      ["aaaaaaaa…aaaaaa1…", "aaaaaaaa…aaaaaa2…"],
    ],
    [
      "payment links cut after their address by where their addresses differ",
      [
        { text: "bitcoin:bc1qy62dyq937vfjr5e8tj3ltx7zc6fw958tmvqa5l?label=invoice%20number%200020…", cut: true },
        { text: "bitcoin:bc1q7ynxq7vj5uevr243zalsyguttmn636wh7dkml0?label=invoice%20number%200020…", cut: true },
      ],
      ["bitcoin:bc1qy…umber%200020…", "bitcoin:bc1q7…umber%200020…"],
    ],
    [
      "a whole piece with a \"…\" of its own beside a cut one",
      [
        { text: `${"x".repeat(9)}…${"x".repeat(9)}`, cut: false },
        { text: `${"x".repeat(80)}…`, cut: true },
      ],
      [`${"x".repeat(9)}…${"x".repeat(9)}`, `${"x".repeat(8)}…${"x".repeat(7)}…`],
    ],
  ])("shows %s", (_, pieces, shown) => {
    const lines = skippedLines(pieces.map((p) => ({ ...p, reason: "r" }))).split("\n");
    expect(lines).toEqual(shown.map((l) => `${l}: r`));
    expect(new Set(lines).size).toBe(lines.length);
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
