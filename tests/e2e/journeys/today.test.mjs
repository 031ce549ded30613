// Today over a set-up data folder: a wallet synced from the fixture Electrum server, a Core RPC test
// server, a letter, a contact and a score snapshot; then the Electrum server stops.
import { dirname, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { startChild } from "../lib/child.mjs";
import { addFixtureWallet, startElectrumFixture } from "../lib/electrum.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const skip = await shellMissing();

// The Core RPC test server: one port per scenario; "modern" answers like a current node.
let core;
before(async () => {
  if (skip) return;
  const server = await startChild("core_rpc_server.js", "node", [
    resolve(here, "../../fixtures/http/core_rpc_server.js"),
    "--exit-with-stdin",
  ]);
  core = { port: JSON.parse(server.line.slice("PORTS ".length)).modern, stop: server.stop };
});
after(() => core?.stop());

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;

journey("Today shows the synced total, the rings and both services, then the Electrum server down", async ({ page, host, open, problems }) => {
  const electrum = await startElectrumFixture("gap");
  try {
    await unlockVault(host);
    const wallet = await addFixtureWallet(host, electrum.describe.wallets.wpkh);
    await host.invoke("add_node_config", {
      input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: electrum.tcp, use_tls: false, use_tor: false },
    });
    await host.invoke("add_node_config", {
      input: { kind: "bitcoin_core_rpc", label: "Core", host: "127.0.0.1", port: core.port, rpc_user: "alice", rpc_password: "s3cret", use_tls: false, use_tor: false },
    });
    const synced = await host.invoke("sync_wallet", { id: wallet.id });
    assert.equal(synced.balance_sats, electrum.describe.states[0].wallets.wpkh.balance);
    await host.invoke("save_inheritance_instructions", { instructions: "Start with the hardware wallet in the safe." });
    await host.invoke("add_recovery_contact", { input: { name: "Sam", has_key_share: false } });
    await host.invoke("record_health_snapshot");

    await open("/");
    await page.getByRole("heading", { name: "Today", exact: true }).waitFor();
    await page.getByText("Net holdings across 1 watch-only wallet.").waitFor();
    await page.getByTestId("net-holdings").filter({ hasText: btc(synced.balance_sats) }).waitFor();
    await page.getByRole("link", { name: "Set an exchange rate to see fiat value" }).waitFor();
    for (const label of ["Health", "Privacy", "Security"]) {
      await page.getByRole("img", { name: new RegExp(`^${label}: \\d+ out of 100$`) }).waitFor();
    }
    await page.getByText(/^Health as of /).waitFor();
    const rows = page.getByTestId("service-row");
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="service-row"]')].every((r) => r.dataset.state === "ok"));
    assert.match(await rows.nth(0).innerText(), /Bitcoin Core\s+Reachable\s+height 870,000 · 12 peers/);
    assert.match(await rows.nth(1).innerText(), /Electrum server\s+Reachable\s+height [\d,]+/);
    const checklist = page.getByRole("list", { name: "Inheritance checklist" });
    await checklist.getByText("Recovery letter written").waitFor();
    await checklist.getByText("Recovery plan never tested").waitFor();
    await checklist.getByText("No review date set").waitFor();
    const todo = page.getByRole("list", { name: "Recommended today" });
    await todo.locator('[data-recommendation="untested"]').waitFor();
    assert.equal(await todo.locator('[data-recommendation="no-letter"]').count(), 0);
    assert.equal(await todo.locator('[data-recommendation="no-contact"]').count(), 0);
    assert.ok((await todo.getByRole("link").count()) <= 7);
    await todo.locator('[data-recommendation="untested"]').click();
    await page.waitForFunction(() => window.location.hash === "#/inheritance");
  } finally {
    await electrum.stop();
  }

  // With the server gone, the row turns "Unreachable" and a warning line says the balances are last-known.
  await open("/");
  await page.reload(); // a fresh page, so the node status is asked again
  const electrumRow = page.getByTestId("service-row").nth(1);
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="service-row"]')[1]?.dataset.state === "down");
  assert.match(await electrumRow.innerText(), /Electrum server\s+Unreachable\s+127\.0\.0\.1:\d+/);
  const warning = page.getByRole("status").filter({ hasText: "Your Electrum server isn't responding." });
  await warning.waitFor();
  assert.match(await warning.innerText(), /^Your Electrum server isn't responding\. Showing last-known balances, updated .+ \(.+\)\.$/);
  await page.locator('[data-recommendation="electrum-down"]').waitFor();
  await page.getByTestId("net-holdings").filter({ hasText: /BTC$/ }).waitFor();
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 180000 });

journey("an empty vault: no wallets yet, nothing set up, the first steps recommended", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/");
  await page.getByText("Your Bitcoin, in one place. No wallets yet.").waitFor();
  const rows = page.getByTestId("service-row");
  await rows.first().waitFor();
  assert.deepEqual(await rows.evaluateAll((r) => r.map((e) => e.dataset.state)), ["unset", "unset"]);
  assert.equal(await page.getByText("Add a connection in Node").count(), 2);
  const todo = page.getByRole("list", { name: "Recommended today" });
  await todo.locator('[data-recommendation="core-unset"]').waitFor();
  const ids = await todo.locator("[data-recommendation]").evaluateAll((r) => r.map((e) => e.dataset.recommendation));
  // The score's own actions may come first by priority; of the page's own, adding a wallet leads.
  const own = ids.filter((id) => !id.startsWith("security-") && !id.startsWith("privacy-"));
  assert.deepEqual(own.slice(0, 2), ["no-wallet", "electrum-unset"]);
  assert.ok(ids.indexOf("core-unset") > ids.indexOf("electrum-unset"));
  assert.equal(ids.filter((id) => ["no-letter", "untested", "no-contact"].includes(id)).length, 0);
  await page.getByRole("img", { name: "Health: no data" }).waitFor();
  await page.getByText("Open Health score to compute one.").waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });
