// What the focus journeys share: the window sizes, the wallets and lists they start from, and each dialog that a
// page's control opens, with the way to it.
import { unlockVault } from "./app.mjs";
import { addFixtureWallet } from "./electrum.mjs";
import { walletRow } from "./wallets.mjs";

export const SIZES = [
  { width: 1024, height: 768 },
  { width: 1440, height: 900 },
];

// Three wallets (two that sync, one kept by hand), the server of `fixture` (the "spendcheck" chain of
// tests/fixtures), a synced first wallet with coins, and a list of saved addresses.
export async function setUp(host, fixture) {
  await unlockVault(host);
  const cold = await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
  await addFixtureWallet(host, fixture.describe.wallets.tr, "Spare", "hot_wallet");
  await host.invoke("add_wallet", {
    input: { name: "Tin", custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
  });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await host.invoke("sync_wallet", { id: cold.id });
  await host.invoke("create_address_list", { name: "Shop", network: "regtest" });
  return cold;
}

// Waits for the dialog named `name` and closes it with Escape.
export async function escapeFrom(page, name) {
  const dialog = page.getByRole("dialog", { name, exact: true });
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
}

export { walletRow };
export const main = (page) => page.locator("main");

// Each dialog a page's control opens: where, its opener, and the dialog's name.
export const DIALOGS = [
  { route: "/portfolio", opener: (p) => walletRow(p, "Cold").getByRole("button", { name: "Cold", exact: true }), dialog: "Cold" },
  { route: "/portfolio", opener: (p) => walletRow(p, "Spare").getByRole("button", { name: "Archive" }), dialog: "Archive “Spare”?" },
  { route: "/portfolio", opener: (p) => main(p).getByRole("button", { name: "Add wallet" }), dialog: "Add a wallet" },
  {
    route: "/asset-map",
    prepare: async (p) => {
      const node = main(p).getByRole("button", { name: /^Cold [\d.]+ BTC$/ });
      await node.focus();
      await p.keyboard.press("Enter");
      await main(p).getByRole("heading", { name: "Cold" }).waitFor();
    },
    opener: (p) => main(p).getByRole("button", { name: "Archive" }),
    dialog: "Archive “Cold”?",
  },
  { route: "/utxos", opener: (p) => main(p).getByRole("button", { name: "Basis", exact: true }).first(), dialog: "Cost basis" },
  { route: "/node", opener: (p) => main(p).getByRole("button", { name: "Add connection" }), dialog: "Add node connection" },
  { route: "/node", opener: (p) => main(p).getByRole("button", { name: /^Edit connection / }), dialog: "Edit connection" },
  { route: "/node", opener: (p) => main(p).getByRole("button", { name: "Archive", exact: true }), dialog: "Archive “Fixture”?" },
  { route: "/inheritance", opener: (p) => main(p).getByRole("button", { name: "Add", exact: true }), dialog: "Add recovery contact" },
  {
    route: "/receive",
    prepare: async (p) => {
      await main(p).getByRole("tab", { name: "Saved addresses" }).press("Enter");
      await main(p).getByText("Shop").first().waitFor();
    },
    opener: (p) => main(p).getByRole("button", { name: "Add", exact: true }),
    dialog: "Add addresses to Shop",
  },
  { route: "/settings", opener: (p) => main(p).getByRole("button", { name: "Restore from encrypted backup…" }), dialog: "Restore an encrypted backup" },
  { route: "/settings", opener: (p) => main(p).getByRole("button", { name: "Erase all data…" }), dialog: "Erase all Pelto data on this computer?" },
];

// Opens the page `d` (one of DIALOGS) lies on, drawn and prepared for its opener.
export const onDialogsPage = async (page, open, d) => {
  await open(d.route);
  await main(page).getByRole("heading", { level: 1 }).waitFor();
  if (d.prepare) await d.prepare(page);
};

// Opens each of DIALOGS with Enter on its opener, runs `visit` with the dialog's name, and closes it with Escape.
export const visitEachDialog = async (page, open, visit) => {
  for (const d of DIALOGS) {
    await onDialogsPage(page, open, d);
    await d.opener(page).focus();
    await page.keyboard.press("Enter");
    await visit(d.dialog);
    await escapeFrom(page, d.dialog);
  }
};

// Opens the import help from the open "Add a wallet" by Enter on "Where do I find this?", runs `visit` with
// its name, and closes it with Escape.
export const visitImportHelp = async (page, visit) => {
  await page.getByRole("dialog", { name: "Add a wallet" }).getByRole("button", { name: "Where do I find this?" }).press("Enter");
  await visit("How to export a watch-only key");
  await escapeFrom(page, "How to export a watch-only key");
};

// The stops among `stops` whose ring is wrong, each as "where: name: what is wrong".
export const badRings = (where, stops) => stops.filter((s) => s.ring).map((s) => `${where}: ${s.tag} "${s.name}": ${s.ring}`);
