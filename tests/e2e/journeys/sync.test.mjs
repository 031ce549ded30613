// Syncing from Portfolio through a server that counts as someone else's: the page asks first, Cancel
// leaves everything as it was, and agreeing runs the same sync, which shows the wallet's new balance.
// A sync through a slow server shows running on every page that offers it, until its answer comes, and
// pressing Sync again meanwhile starts no second one; each place whose press started or joined it tells
// how it ended, once.
// The server is the fixture Electrum server of tests/fixtures on 127.0.0.1; it is named by its
// IPv4-mapped form "::ffff:127.0.0.1", which the gate does not count as local, while the connection
// itself stays on this machine.
import { createHash } from "node:crypto";
import { createServer } from "node:net";
import { assert, holdCommand, journey, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";

const MAPPED_LOOPBACK = "::ffff:127.0.0.1";
const SCENARIO = "gap";

const skip = await shellMissing();

// The fixture server for one scenario: its plain TCP port and what the scenario's builder expects a sync
// to store.
const fixture = electrumFixtureForFile(SCENARIO, { skip });
const control = (method, params) => fixture.control(method, params);

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;
const plural = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
const lastSynced = async (host) => (await host.invoke("list_wallets"))[0].last_synced_at;

// Keeps every toast shown from now on, as its text, after it has left; answers a function that reads them.
async function recordToasts(page) {
  await page.evaluate(() => {
    window.toastsSeen = [];
    new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes)
          if (node instanceof HTMLLIElement && node.dataset.variant) window.toastsSeen.push(node.innerText.replace(/\s+/g, " ").trim());
    }).observe(document.body, { childList: true, subtree: true });
  });
  return () => page.evaluate(() => window.toastsSeen);
}

// Chooses "Sync <name>" in the command palette by keys.
async function syncFromPalette(page, name) {
  await page.keyboard.press("Control+k");
  await page.keyboard.type(`sync ${name}`);
  await page.getByRole("option", { name: `Sync ${name}` }).waitFor();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Command palette" }).waitFor({ state: "hidden" });
}

// A loopback port where nothing listens: a connection to it is refused at once.
async function closedPort() {
  const server = createServer();
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

journey("a sync through someone else's server waits for the user's agreement, then runs", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  const info = fixture.describe.wallets.wpkh;
  const expected = fixture.describe.states[0].wallets.wpkh;
  assert.ok(expected.balance > 0, "the scenario's wallet holds coins");
  await addFixtureWallet(host, info);
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Mapped loopback", host: MAPPED_LOOPBACK, port: fixture.tcp, use_tls: false, use_tor: false },
  });
  const acknowledgements = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/acknowledge_public_electrum")) acknowledgements.push(JSON.parse(r.postData() ?? "null"));
  });

  await open("/portfolio");
  const row = page.getByTestId("wallet-row").filter({ hasText: "Fixture wallet" });
  await row.getByText(btc(0)).waitFor();
  const syncButton = row.getByRole("button", { name: "Sync" });
  const dialog = page.getByRole("dialog", { name: "Sync through a server that isn't yours?" });
  const agree = dialog.getByRole("button", { name: "Sync through this server" });
  const understood = dialog.getByLabel(`I understand that ${MAPPED_LOOPBACK} will see my wallet addresses and my IP address.`);

  // The refused sync asks about the server it would have used, instead of failing.
  await syncButton.click();
  await dialog.getByText(`Read this before the first sync through ${MAPPED_LOOPBACK}.`, { exact: false }).waitFor();
  assert.equal(await agree.isDisabled(), true);
  await understood.check();
  assert.equal(await agree.isDisabled(), false);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "hidden" });
  assert.equal(await page.getByText("Couldn't sync Fixture wallet", { exact: true }).count(), 0);

  // Cancel agreed to nothing and synced nothing: the server was never contacted (the only connection
  // is the one asking), and a second try asks again, with the box unticked.
  assert.equal((await control("fixture.stats")).connections, 1);
  assert.equal(await lastSynced(host), null);
  assert.deepEqual(acknowledgements, []);
  await syncButton.click();
  await dialog.waitFor();
  assert.equal(await understood.isChecked(), false);

  // Agreeing records the server's host and port, closes the dialog and runs the same sync again.
  await understood.check();
  await agree.click();
  await dialog.waitFor({ state: "hidden" });
  const toast = page.getByText("Synced Fixture wallet", { exact: true });
  await toast.waitFor();
  await page
    .getByText(`${plural(expected.utxos.length, "new coin")}, ${plural(expected.transactions.length, "new transaction")}`, {
      exact: true,
    })
    .waitFor();
  assert.deepEqual(acknowledgements, [{ host: MAPPED_LOOPBACK, port: fixture.tcp }]);

  // The list, the total and the stored coins show what the fixture's builder says the wallet holds.
  await row.getByText(btc(expected.balance)).waitFor();
  await page.getByTestId("total-holdings").filter({ hasText: btc(expected.balance) }).waitFor();
  assert.notEqual(await lastSynced(host), null);
  assert.ok((await control("fixture.stats")).connections >= 2, "the sync connected to the fixture server");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a running sync shows wherever its Sync is offered, until it ends, and is never started twice", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  const info = fixture.describe.wallets.wpkh;
  await addFixtureWallet(host, info);
  await addFixtureWallet(host, info, "Second wallet");
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  // Every sync of the wallet asks once for the history of its first script (the node status probes of the
  // pages connect too, but ask for no history).
  const firstScript = createHash("sha256").update(Buffer.from(info.scripts[0][0], "hex")).digest().reverse().toString("hex");
  const scans = async () => (await control("fixture.stats")).histories.filter((h) => h === firstScript).length;
  const scansBefore = await scans();
  const syncsSince = async () => (await scans()) - scansBefore;
  // One answer every 300 ms: the sync takes the best part of a minute until the pace is lifted.
  await control("fixture.pace", [300]);
  try {
    await open("/portfolio");
    const row = (name) => page.getByTestId("wallet-row").filter({ hasText: name });
    const rowSync = (name) => row(name).getByRole("button", { name: "Sync" });
    const spinning = (button) => button.locator(".animate-spin");
    const nav = (name) => page.getByRole("navigation", { name: "Main" }).getByRole("link", { name, exact: true });
    const goTo = async (name) => {
      await nav(name).click();
      await page.getByRole("heading", { level: 1, name }).waitFor();
    };
    const showsRunning = async (where) => {
      await spinning(rowSync("Fixture wallet")).waitFor();
      assert.equal(await spinning(rowSync("Second wallet")).count(), 0, `only the running wallet spins (${where})`);
      for (const name of ["Fixture wallet", "Second wallet"]) {
        assert.equal(await rowSync(name).isDisabled(), true, `${name}'s Sync is disabled (${where})`);
      }
    };

    await rowSync("Fixture wallet").click();
    await showsRunning("where it started");
    await until(async () => (await syncsSince()) === 1, "the sync reaching the server");

    await goTo("Node");
    await goTo("Portfolio");
    await showsRunning("back from Node");

    // Receive offers the same wallet's Sync: it shows the sync running too.
    await goTo("Receive");
    const syncNow = page.getByRole("button", { name: "Sync now" });
    await spinning(syncNow).waitFor();
    assert.equal(await syncNow.isDisabled(), true);

    // The palette's Sync of the same wallet joins the running sync rather than asking the server again.
    const toastsSeen = await recordToasts(page);
    await syncFromPalette(page, "Fixture wallet");
    assert.equal(await page.locator("li[data-variant]").filter({ hasText: "Synced Fixture wallet" }).count(), 0);

    await control("fixture.pace", [0]);
    await page.locator("li[data-variant]").filter({ hasText: "Synced Fixture wallet" }).first().waitFor();
    await page.getByRole("button", { name: "New address" }).waitFor();
    await goTo("Portfolio");
    for (const name of ["Fixture wallet", "Second wallet"]) await until(async () => !(await rowSync(name).isDisabled()), `${name}'s Sync enabled again`);
    assert.equal(await page.locator(".animate-spin").count(), 0);
    assert.equal(await syncsSince(), 1, "one sync reached the server");
    // One sync, and a toast for each place pressed (shown together, so in no order that matters): the
    // palette that joined it, in its words, and the Portfolio row that started it, in its own.
    const expected = fixture.describe.states[0].wallets.wpkh;
    assert.deepEqual((await toastsSeen()).sort(), [
      `Synced Fixture wallet ${plural(expected.utxos.length, "new coin")}`,
      `Synced Fixture wallet ${plural(expected.utxos.length, "new coin")}, ${plural(expected.transactions.length, "new transaction")}`,
    ]);
    assert.deepEqual(await problems(), []);
  } finally {
    await control("fixture.pace", [0]);
  }
}, { skip });

journey("a sync started on Receive and joined from the palette tells the palette how it ended, failed or synced", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await addFixtureWallet(host, fixture.describe.wallets.wpkh);
  // First through a port where nothing listens, so the sync fails; then through the fixture server.
  const server = { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: await closedPort(), use_tls: false, use_tor: false };
  const node = await host.invoke("add_node_config", { input: server });
  await open("/receive");
  const syncNow = page.getByRole("button", { name: "Sync now" });
  const toastsSeen = await recordToasts(page);
  // Receive's Sync now starts a sync, held in the page until both palette presses have joined it.
  const joinedSync = async () => {
    const gate = await holdCommand(page, "sync_wallet");
    await syncNow.click();
    await gate.held();
    await syncFromPalette(page, "Fixture wallet");
    await syncFromPalette(page, "Fixture wallet");
    assert.equal(await gate.count(), 1, "one sync asked of the back end");
    await gate.release();
  };

  await joinedSync();
  // Each toast in the words of its place, both with the back end's.
  const failed = await until(async () => ((await toastsSeen()).length >= 2 ? toastsSeen() : null), "the failed sync's toasts");
  const [palette, receive] = failed.sort();
  const refused = receive.slice("Sync failed ".length);
  assert.ok(refused.startsWith(`electrum error: cannot connect to 127.0.0.1:${server.port}`), receive);
  assert.equal(palette, `Couldn't sync Fixture wallet ${refused}`);

  // Synced, Receive shows what came in on the page and says nothing more; the palette says what it found.
  await host.invoke("update_node_config", { id: node.id, input: { ...server, port: fixture.tcp } });
  await joinedSync();
  await page.getByRole("button", { name: "New address" }).waitFor();
  const expected = fixture.describe.states[0].wallets.wpkh;
  await page.locator("li[data-variant]").filter({ hasText: "Synced Fixture wallet" }).waitFor();
  assert.deepEqual((await toastsSeen()).slice(2), [`Synced Fixture wallet ${plural(expected.utxos.length, "new coin")}`]);
  assert.deepEqual(await problems(), []);
}, { skip });
