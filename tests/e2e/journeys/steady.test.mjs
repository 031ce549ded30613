// What the user's own action changes moves nothing else under the pointer: the end of each sync on Portfolio
// (five wallets of five custody types, each gaining its first coins), each spending strategy chosen on Spend
// (with a cost basis recorded, so every strategy can be chosen), and a balance alert saved and removed on
// Receive. Each page is measured at a short and at a wide window. The wallets are the five of the "receive"
// chain of tests/fixtures, one per script type, synced through the fixture server on 127.0.0.1.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const SIZES = [
  { width: 1024, height: 640 },
  { width: 1440, height: 900 },
];
// One wallet of each script type, each of its own custody type (named as the page names them).
const WALLETS = [
  { kind: "pkh", name: "Drawer", custody: "cold_storage", shown: "Cold storage" },
  { kind: "sh-wpkh", name: "Vault", custody: "multisig_vault", shown: "Multisig vault" },
  { kind: "wpkh", name: "Pocket", custody: "hot_wallet", shown: "Hot wallet" },
  { kind: "tr", name: "Miner", custody: "mining", shown: "Mining" },
  { kind: "wsh-multi", name: "Broker", custody: "exchange", shown: "Exchange" },
];

// The five wallets and the server. With `letter`, the last comes from an heir's packet with a last-known
// balance (of nothing, so no custody type holds anything before the first sync), which the page notes until
// the wallet's first sync.
async function fiveWallets(host, { letter = false } = {}) {
  await unlockVault(host);
  const stored = [];
  for (const w of letter ? WALLETS.slice(0, -1) : WALLETS)
    stored.push(await addFixtureWallet(host, fixture.describe.wallets[w.kind], w.name, w.custody));
  if (letter) {
    const w = WALLETS.at(-1);
    const info = fixture.describe.wallets[w.kind];
    const dir = await mkdtemp(join(tmpdir(), "pelto-e2e-packet-"));
    try {
      const wallet = {
        id: "w", name: w.name, kind: "descriptor", source_type: "descriptor", network: "regtest", custody_type: w.custody,
        archived: false, descriptor: info.descriptor, change_descriptor: info.change_descriptor,
        snapshot: { balance_sats: 0, utxo_count: 0, as_of: "2024-12-31" },
      };
      await writeFile(join(dir, "packet.json"), JSON.stringify({ format_version: 2, wallets: [wallet] }));
      await host.queueDialog(join(dir, "packet.json"));
      const imported = await host.invoke("import_inheritance_packet");
      assert.deepEqual(imported.created, [w.name], JSON.stringify(imported));
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  }
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  return stored;
}

// Where every control of the main area lies in the window (x, y, width, height), by its name (and its place
// among controls of the same name); controls that are not on show are left out.
function controlBoxes(page) {
  return page.evaluate(() => {
    const boxes = {};
    const seen = {};
    for (const el of document.querySelectorAll("main button, main input, main a[href], main [role=combobox]")) {
      if (!el.checkVisibility({ visibilityProperty: true })) continue;
      const name = (el.getAttribute("aria-label") || el.textContent || el.getAttribute("placeholder") || el.tagName).trim();
      const n = (seen[name] = (seen[name] ?? 0) + 1);
      const r = el.getBoundingClientRect();
      boxes[`${name} #${n}`] = [r.x, r.y, r.width, r.height];
    }
    return boxes;
  });
}

// The controls of `before` that `after` has elsewhere (or not at all), each with both places. A box is in
// its place within half a pixel: the engine's layout units move one by a fraction of a pixel as a table's
// columns are shared out anew, which no pointer can tell.
function moved(before, after, except = () => false) {
  const samePlace = (a, b) => b !== undefined && a.every((v, i) => Math.abs(v - b[i]) < 0.5);
  return Object.entries(before)
    .filter(([name, box]) => !except(name) && !samePlace(box, after[name]))
    .map(([name, box]) => `${name}: ${box.join(",")} -> ${after[name]?.join(",") ?? "gone"}`);
}

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;

  journey(`at ${at} the end of each sync on Portfolio moves no row and nothing else under the pointer`, async ({ page, host, open, problems }) => {
    await fiveWallets(host, { letter: true });
    await page.setViewportSize(size);
    await open("/portfolio");
    const note = page.getByText("1 wallet shows a last-known balance", { exact: false });
    await note.waitFor();
    const row = (name) => page.getByTestId("wallet-row").filter({ hasText: name });
    const legend = page.getByRole("list", { name: "Custody types" });
    for (const w of WALLETS) await row(w.name).getByText("never", { exact: true }).waitFor();
    // The notes stand under the wallets: above them, a note a sync brings would push every row down.
    const notesTop = await note.evaluate((p) => p.getBoundingClientRect().top);
    const rowsEnd = await page.getByTestId("wallet-row").evaluateAll((rows) => Math.max(...rows.map((r) => r.getBoundingClientRect().bottom)));
    assert.ok(notesTop >= rowsEnd, `the notes begin at ${notesTop}, above the wallets' end at ${rowsEnd}`);

    for (const [i, w] of WALLETS.entries()) {
      const sync = row(w.name).getByRole("button", { name: "Sync" });
      // Scrolled to the end, where the rows are reached on a short window and where a page that grows
      // shorter would pull them down.
      await page.locator("main").evaluate((m) => (m.scrollTop = m.scrollHeight));
      await sync.scrollIntoViewIfNeeded();
      const before = await controlBoxes(page);
      // Pressed where the pointer sees it, as a user would, and the sync that runs is this row's.
      const box = await sync.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.locator("li[data-variant]").filter({ hasText: `Synced ${w.name}` }).waitFor();
      // The end as the page shows it: the row synced and enabled again, and its custody type holding coins.
      await row(w.name).getByText("never", { exact: true }).waitFor({ state: "detached" });
      await page.waitForFunction(() => !document.querySelector("main .animate-spin"));
      for (const other of WALLETS) await row(other.name).getByRole("button", { name: "Sync", disabled: false }).waitFor();
      await legend
        .getByRole("listitem")
        .filter({ hasText: w.shown })
        .filter({ hasNotText: "0.0000 BTC" })
        .waitFor();
      if (i === WALLETS.length - 1) await page.getByText("last-known balance", { exact: false }).waitFor({ state: "detached" });
      await page.waitForFunction((n) => document.querySelectorAll("main svg .recharts-pie-sector").length === n, i + 1);
      assert.deepEqual(moved(before, await controlBoxes(page)), [], `after the sync of ${w.name} (${i + 1} of ${WALLETS.length})`);
    }
    assert.deepEqual(await problems(), []);
  }, { skip });

  journey(`at ${at} choosing a spending strategy moves no control below it`, async ({ page, host, open, problems }) => {
    const [, , pocket] = await fiveWallets(host);
    await host.invoke("sync_wallet", { id: pocket.id });
    const coins = await host.invoke("list_utxos", { filter: { wallet_id: pocket.id } });
    await host.invoke("set_utxo_basis", { id: coins[0].id, costFiat: 200, acquiredAt: "2021-03-01" });
    await page.setViewportSize(size);
    await open("/spend");
    // Each strategy and the start of its hint, longest and shortest in turn, back to where it began.
    const hints = {
      "Highest privacy": "One script type per tx",
      "Lowest tax impact": "HIFO: spends the coins",
      "Lowest fees": "Fewest inputs / vbytes",
      "Least fragmentation": "Cleans up dust",
    };
    const order = ["Lowest tax impact", "Least fragmentation", "Lowest tax impact", "Lowest fees", "Highest privacy"];
    await page.getByText(hints["Highest privacy"], { exact: false }).waitFor();
    const generate = page.getByRole("button", { name: "Generate plan" });
    await generate.scrollIntoViewIfNeeded();
    const before = await controlBoxes(page);
    for (const label of order) {
      await page.getByRole("button", { name: label, exact: true }).click();
      await page.getByRole("button", { name: label, exact: true, pressed: true }).waitFor();
      await page.getByText(hints[label], { exact: false }).waitFor();
      assert.deepEqual(moved(before, await controlBoxes(page)), [], `with ${label} chosen`);
    }
    assert.deepEqual(await problems(), []);
  }, { skip });

  journey(`at ${at} saving and removing a balance alert moves no other row's controls`, async ({ page, host, open, problems }) => {
    await fiveWallets(host);
    await page.setViewportSize(size);
    await open("/receive?tab=alerts");
    const row = (name) => page.locator("li").filter({ has: page.getByLabel(`Alert amount for ${name}`) });
    for (const w of WALLETS) await row(w.name).getByText("Holds 0.00000000 BTC", { exact: false }).waitFor();
    const input = page.getByLabel("Alert amount for Vault");
    await input.scrollIntoViewIfNeeded();
    const start = await controlBoxes(page);
    // The row's own Remove comes and goes with its alert; everything else stays where it was.
    const remove = row("Vault").getByRole("button", { name: "Remove" });
    const notRemove = (name) => name.startsWith("Remove ");

    await input.fill("123,456,789");
    const typed = await controlBoxes(page);
    await row("Vault").getByRole("button", { name: "Save" }).click();
    await page.getByText("Alert set for Vault", { exact: true }).waitFor();
    await row("Vault").getByText("1.23456789 BTC", { exact: false }).waitFor();
    await remove.waitFor();
    assert.deepEqual(moved(typed, await controlBoxes(page), notRemove), [], "after the alert was saved");

    await remove.click();
    await page.getByText("Alert removed for Vault", { exact: true }).waitFor();
    await remove.waitFor({ state: "hidden" });
    assert.deepEqual(moved(start, await controlBoxes(page), notRemove), [], "after the alert was removed");
    assert.deepEqual(await problems(), []);
  }, { skip });
}
