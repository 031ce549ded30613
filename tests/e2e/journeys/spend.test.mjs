// Planning a payment on the Spend page from a wallet synced from the fixture Electrum server: each strategy
// gives a plan whose PSBT can be copied; a bad address and an amount above the balance show their errors
// under the button. The server runs the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const skip = await shellMissing();
// A regtest address that belongs to no fixture wallet.
const OUTSIDER = "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080";

let fixture;
let folder;
before(async () => {
  if (skip) return;
  folder = await mkdtemp(join(tmpdir(), "pelto-e2e-spend-"));
  const child = spawn("node", [resolve(here, "../../fixtures/electrum-server.js"), "--scenario", "spendcheck", "--cert-dir", folder], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const line = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error("the fixture Electrum server did not start")), 30000);
    child.once("exit", (code) => fail(new Error(`the fixture Electrum server exited with ${code}`)));
    createInterface({ input: child.stdout }).once("line", (l) => {
      clearTimeout(timer);
      ok(l);
    });
  });
  if (!line.startsWith("LISTENING ")) throw new Error(`fixture Electrum server: ${line}`);
  const ports = JSON.parse(line.slice("LISTENING ".length));
  const describe = JSON.parse(await readFile(ports.expect_file, "utf8"));
  fixture = { child, tcp: ports.tcp, expectDir: dirname(ports.expect_file), describe };
});
after(async () => {
  if (fixture) {
    const exited = new Promise((r) => fixture.child.once("exit", r));
    fixture.child.stdin.end();
    await exited;
    await rm(fixture.expectDir, { recursive: true, force: true });
  }
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Adds the fixture's wpkh wallet and a manual one, and syncs the first through the fixture server.
async function syncedWallet(host) {
  await unlockVault(host);
  const info = fixture.describe.wallets.wpkh;
  const wallet = await host.invoke("add_wallet", {
    input: {
      name: "Fixture wallet", custody_type: "cold_storage", risk_level: "low", source_type: "descriptor",
      descriptor: info.descriptor, change_descriptor: info.change_descriptor, network: "regtest",
    },
  });
  await host.invoke("add_wallet", {
    input: { name: "Cash tin", custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
  });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await host.invoke("sync_wallet", { id: wallet.id });
  return wallet;
}

journey("the Spend page plans a payment with each strategy and copies its PSBT", async ({ page, host, context, open, problems }) => {
  const wallet = await syncedWallet(host);
  // One coin with a cost and a date (the smallest, 20,000 sats) makes the tax strategy available.
  const coins = await host.invoke("list_utxos", { filter: { wallet_id: wallet.id } });
  const smallest = coins.reduce((a, b) => (b.amount_sats < a.amount_sats ? b : a));
  await host.invoke("set_utxo_basis", { id: smallest.id, costFiat: 200, acquiredAt: "2021-03-01" });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  await page.setViewportSize({ width: 1024, height: 768 });

  await open("/spend");
  await page.getByText("Pelto cannot move funds. You will sign this on your hardware wallet.").waitFor();
  await page.getByText("No plan yet.").waitFor();
  const generate = page.getByRole("button", { name: "Generate plan" });
  assert.equal(await generate.isDisabled(), true);

  // Manual wallets are not offered.
  await page.getByRole("combobox").click();
  assert.equal(await page.getByRole("option", { name: "Cash tin" }).count(), 0);
  await page.getByRole("option", { name: "Fixture wallet" }).click();
  await page.getByLabel("Destination address").fill(OUTSIDER);
  await page.getByLabel("Amount (BTC)").fill("0.003");
  await page.getByLabel("Fee rate (sat/vB)").fill("2");

  const notes = {
    privacy: "Privacy: ",
    fee: "Fee: ",
    fragmentation: "Fragmentation: ",
    tax: "Lowest tax impact: ",
  };
  const labels = { privacy: "Highest privacy", fee: "Lowest fees", fragmentation: "Least fragmentation", tax: "Lowest tax impact" };
  const psbts = new Set();
  for (const strategy of ["privacy", "fee", "fragmentation", "tax"]) {
    await page.getByRole("button", { name: labels[strategy], exact: true }).click();
    if (strategy === "tax") {
      // 0.003 BTC is more than the one coin with a basis holds: the tax strategy says so.
      await generate.click();
      await page.getByRole("alert").filter({ hasText: "coin(s) with cost basis can't cover" }).first().waitFor();
      await page.getByLabel("Amount (BTC)").fill("0.0001");
    }
    await generate.click();
    await page.getByText("Plan ready", { exact: true }).first().waitFor();
    const note = page.getByTestId("selection-note");
    await note.filter({ hasText: notes[strategy] }).waitFor();
    const psbt = await page.getByLabel("Unsigned PSBT (base64)").inputValue();
    assert.match(psbt, /^cHNidP8/, "a PSBT in Base64");
    psbts.add(psbt);
    await page.getByText("Inputs used").waitFor();
  }
  assert.ok(psbts.size >= 2, "the strategies choose differently");

  await page.getByRole("button", { name: "Copy PSBT" }).click();
  await page.getByText("PSBT copied", { exact: true }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await page.getByLabel("Unsigned PSBT (base64)").inputValue());
  await page.screenshot({ path: resolve(here, "../test-results/spend-1024x768.png") });
  assert.deepEqual(await problems(), []);
}, { skip });

journey("the Spend page shows a bad address and an amount above the balance under the button", async ({ page, host, open, problems }) => {
  await syncedWallet(host);
  await open("/spend");
  await page.getByRole("combobox").click();
  await page.getByRole("option", { name: "Fixture wallet" }).click();
  await page.getByLabel("Destination address").fill("bcrt1qnotanaddress");
  await page.getByLabel("Amount (BTC)").fill("0.001");
  const generate = page.getByRole("button", { name: "Generate plan" });
  await generate.click();
  await page.getByRole("alert").filter({ hasText: "invalid address: bcrt1qnotanaddress" }).first().waitFor();
  await page.getByText("Plan failed", { exact: true }).first().waitFor();
  await page.getByText("No plan yet.").waitFor();

  await page.getByLabel("Destination address").fill(OUTSIDER);
  await page.getByLabel("Amount (BTC)").fill("1");
  await generate.click();
  await page
    .getByRole("alert")
    .filter({ hasText: "insufficient spendable (unfrozen) balance in this wallet to cover amount plus fee" })
    .first()
    .waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });
