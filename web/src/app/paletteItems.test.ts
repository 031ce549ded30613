import { describe, expect, it } from "vitest";
import type { Wallet } from "@/features/wallets/commands";
import { NAV_ITEMS } from "./nav";
import { rankPalette, syncedDescription, walletItems, type PaletteEntry, type PaletteGroup } from "./paletteItems";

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
    const groups = [{ heading: "Wallets", tieOrder: 0, items }];
    expect(rankPalette(groups, "sync same").flatMap((g) => g.items.map((i) => i.value))).toEqual(["sync:7f3e-a", "sync:c0de-b"]);
    expect(rankPalette(groups, "c0de")).toEqual([]);
  });
  it.each<[number, string]>([
    [0, "No new activity"],
    [1, "1 new coin"],
    [3, "3 new coins"],
  ])("a sync with %i new coins says %s", (n, text) => {
    expect(syncedDescription(n)).toBe(text);
  });
});

describe("palette ranking", () => {
  const entry = (search: string): PaletteEntry => ({ value: search, search });
  // The palette's groups in the order shown with nothing typed; "Go to" wins a tie.
  const groups: PaletteGroup<PaletteEntry>[] = [
    { heading: "Actions", tieOrder: 1, items: ["add wallet new watch-only", "run local backup", "lock vault"].map(entry) },
    {
      heading: "Wallets",
      tieOrder: 2,
      items: walletItems([
        wallet("Regtest savings (wpkh)", "descriptor"),
        wallet("Keyboard descriptor", "descriptor"),
        wallet("Node", "xpub"),
      ]),
    },
    { heading: "Go to", tieOrder: 0, items: ["go Today", "go Node", "go Settings"].map(entry) },
  ];
  const first = (typed: string) => rankPalette(groups, typed)[0]?.items[0]?.search;

  it.each<[string, string | undefined]>([
    ["settings", "go Settings"],
    ["Settings", "go Settings"],
    ["set", "go Settings"],
    ["node", "go Node"], // as good a match as the wallet named Node: the page goes first
    ["sync node", "sync Node"],
    ["sync regtest", "sync Regtest savings (wpkh)"],
    ["lock", "lock vault"],
    ["archive key", "archive Keyboard descriptor"],
    ["qqq", undefined],
  ])("typing %s puts %s first", (typed, best) => {
    expect(first(typed)).toBe(best);
  });

  it("keeps every group and item in place with nothing typed, and leaves out groups without a match", () => {
    expect(rankPalette(groups, "")).toEqual(groups);
    expect(rankPalette(groups, "  ")).toEqual(groups);
    const settings = rankPalette(groups, "settings");
    expect(settings.map((g) => g.heading)).toEqual(["Go to", "Wallets"]);
    expect(settings[1].items.map((i) => i.search)).toEqual(["sync Regtest savings (wpkh)", "archive Regtest savings (wpkh)"]);
  });
});

describe("a page's name against wallets named after it", () => {
  // The palette's own groups: its actions, the wallets' items and a "Go to" item per page.
  const paletteFor = (names: readonly string[]): PaletteGroup<PaletteEntry>[] => [
    {
      heading: "Actions",
      tieOrder: 1,
      items: ["add wallet new watch-only", "export letter family inheritance", "run local backup", "lock vault"].map(
        (search) => ({ value: search, search }),
      ),
    },
    { heading: "Wallets", tieOrder: 2, items: walletItems(names.map((name, i) => wallet(name, "xpub", false, `w${i}`))) },
    { heading: "Go to", tieOrder: 0, items: NAV_ITEMS.map((nav) => ({ value: nav.route, search: `go ${nav.label}` })) },
  ];
  const first = (names: readonly string[], typed: string) => rankPalette(paletteFor(names), typed)[0]?.items[0]?.value;
  // Names that end with the page's name in another case or the same, are nothing else, or all but its first
  // letter (so "sync" itself starts the match).
  const lookalikes = (label: string) => [
    `Home ${label.toLowerCase()}`,
    `Old ${label}`,
    label.toLowerCase(),
    label,
    label.toUpperCase(),
    label.slice(1),
    `My ${label.toLowerCase()} and ${label.toLowerCase()}`,
  ];
  const rows = NAV_ITEMS.flatMap((nav) =>
    [nav.label.toLowerCase(), nav.label, nav.label.toUpperCase(), ` ${nav.label.toLowerCase()} `].map(
      (typed) => [typed, nav.route] as const,
    ),
  );

  it.each(rows)("typing %j opens %s, whatever the wallets are called", (typed, route) => {
    const label = NAV_ITEMS.find((nav) => nav.route === route)!.label;
    for (const name of lookalikes(label)) expect(first([name], typed), `a wallet named ${name}`).toBe(route);
    expect(first(lookalikes(label), typed)).toBe(route);
  });

  it.each<[string, string, string]>([
    ["Home node", "node", "/node"],
    ["Old coins", "coins", "/utxos"],
    ["Daily spend", "Spend", "/spend"],
    ["Kids inheritance", "INHERITANCE", "/inheritance"],
    ["Main portfolio", "portfolio", "/portfolio"],
    ["Treasure map", "map", "/asset-map"],
    ["Home node", "sync node", "sync:w0"],
    ["Old coins", "old coins", "sync:w0"],
    ["Treasure map", "archive map", "archive:w0"],
  ])("with a wallet named %s, typing %j chooses %s", (name, typed, value) => {
    expect(first([name], typed)).toBe(value);
  });
});
