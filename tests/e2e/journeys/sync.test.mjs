// Syncing from Portfolio through a server that counts as someone else's: the page asks first, Cancel
// leaves everything as it was, and agreeing runs the same sync, which shows the wallet's new balance.
// The server is the fixture Electrum server of tests/fixtures on 127.0.0.1; it is named by its
// IPv4-mapped form "::ffff:127.0.0.1", which the gate does not count as local, while the connection
// itself stays on this machine.
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";

const MAPPED_LOOPBACK = "::ffff:127.0.0.1";
const SCENARIO = "gap";

const skip = await shellMissing();

// The fixture server for one scenario: its plain TCP port and what the scenario's builder expects a sync
// to store.
const fixture = electrumFixtureForFile(SCENARIO, { skip });
const control = (method) => fixture.control(method);

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;
const plural = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
const lastSynced = async (host) => (await host.invoke("list_wallets"))[0].last_synced_at;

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
