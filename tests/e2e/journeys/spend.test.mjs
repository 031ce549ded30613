// Planning a payment on the Spend page from a wallet synced from the fixture Electrum server: each strategy
// gives a plan whose PSBT can be copied; a bad address and an amount above the balance show their errors
// under the button. The server runs the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { assert, journey, lineOf, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { psbtFee } from "../lib/psbt.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const skip = await shellMissing();
// A regtest address that belongs to no fixture wallet.
const OUTSIDER = "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080";

const fixture = electrumFixtureForFile("spendcheck", { skip });
const TAX_UNAVAILABLE =
  "Record a cost and date for your coins in Coins first. Until a coin has both, this can't optimize for anything real.";

// Adds the fixture's wpkh wallet and a manual one, and syncs the first through the fixture server.
async function syncedWallet(host) {
  await unlockVault(host);
  const wallet = await addFixtureWallet(host, fixture.describe.wallets.wpkh);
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
      assert.equal(await page.getByText(TAX_UNAVAILABLE).count(), 0, "the tax strategy is available");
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
  // No coin has a cost and date: the tax strategy cannot be chosen, and says beside it where to record them.
  const tax = page.getByRole("button", { name: "Lowest tax impact (unavailable)", exact: true });
  const why = page.getByText(TAX_UNAVAILABLE);
  await why.waitFor();
  assert.equal(await tax.isDisabled(), true);
  assert.equal(await tax.evaluate((b) => document.getElementById(b.getAttribute("aria-describedby"))?.textContent), TAX_UNAVAILABLE);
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
  // The hint stays while the strategy is unavailable and names the Coins page without leading there: no
  // link on the page costs the user what they typed.
  await why.waitFor();
  assert.equal(await page.locator("main").getByRole("link").count(), 0, "links on the Spend page");
  assert.equal(await page.getByLabel("Destination address").inputValue(), OUTSIDER);
  assert.equal(await page.getByLabel("Amount (BTC)").inputValue(), "1");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("amounts and fee rates read as typed, a text read two ways refused in place, and none sent as another", async ({ page, host, open, problems }) => {
  await syncedWallet(host);
  // The narrowest the two fields get, side by side in their card.
  await page.setViewportSize({ width: 1024, height: 768 });
  const sent = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/plan_spend")) sent.push(JSON.parse(r.postData() ?? "null"));
  });
  await open("/spend");
  await page.getByRole("combobox").click();
  await page.getByRole("option", { name: "Fixture wallet" }).click();
  await page.getByLabel("Destination address").fill(OUTSIDER);
  const amount = page.getByLabel("Amount (BTC)");
  const fee = page.getByLabel("Fee rate (sat/vB)");
  const generate = page.getByRole("button", { name: "Generate plan" });
  // Where Generate plan lies below the amount (the page may scroll as a field takes the focus).
  const top = async () => (await generate.boundingBox()).y - (await amount.boundingBox()).y;
  const start = await top();
  // A refusal shows in its field's own kept room: Generate plan stays where it was.
  const refusedWith = async (field, typed, line) => {
    await field.fill(typed);
    await page.getByRole("alert").filter({ hasText: line }).waitFor();
    assert.deepEqual(
      [await field.inputValue(), await field.getAttribute("aria-invalid"), await lineOf(field), await generate.isDisabled(), await top()],
      [typed, "true", line, true, start],
      `${typed} refused`,
    );
  };

  // Nothing typed yet: Generate plan waits, and says for what.
  assert.equal(await lineOf(amount), "Enter the amount to send");
  assert.equal(await generate.isDisabled(), true);
  await refusedWith(amount, "18,000", "Write 18000 or 18");
  await refusedWith(amount, "0,123456789", "At most 8 decimals: 0.00000001 BTC is 1 sat");
  await refusedWith(amount, "0.5 BTC", "Write a number, e.g. 0.5");
  // "0,5" and "18 000" read as 0.5 and 18000 BTC, more than the wallet holds: sent as typed, refused by the
  // planner for that.
  for (const [typed, sats] of [["0,5", 50_000_000], ["18 000", 1_800_000_000_000]]) {
    await amount.fill(typed);
    await generate.click();
    await page.getByRole("alert").filter({ hasText: "insufficient spendable (unfrozen) balance" }).first().waitFor();
    assert.equal(sent.at(-1).amountSats, sats, typed);
  }
  const planned = sent.length;

  await amount.fill("0,003");
  await refusedWith(fee, "0,05", "At least 0.1 sat/vB");
  await refusedWith(fee, "18,000", "Write 18000 or 18");
  // Emptied by keys, the field stays empty and Generate plan waits.
  await fee.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  assert.deepEqual([await fee.inputValue(), await lineOf(fee), await generate.isDisabled()], ["", "Enter a fee rate", true]);
  assert.equal(sent.length, planned, "a refused or empty field sent nothing");

  // A rate under 1 sat/vB is taken, with a word under it on the nodes that may not relay it, in the same room.
  for (const [typed, rate, line] of [["0,5", 0.5, "Under 1 sat/vB, older nodes may not relay it"], ["10,5", 10.5, null]]) {
    await fee.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type(typed);
    assert.deepEqual(
      [await fee.inputValue(), await lineOf(fee), await fee.getAttribute("aria-invalid"), await top()],
      [typed, line, null, start],
      `${typed} taken`,
    );
    const box = page.getByLabel("Unsigned PSBT (base64)");
    const before = (await box.count()) > 0 ? await box.inputValue() : "";
    await generate.click();
    await until(async () => (await box.count()) > 0 && (await box.inputValue()) !== before, `the plan at ${typed}`);
    assert.deepEqual([sent.at(-1).amountSats, sent.at(-1).feeRateSatPerVb], [300_000, rate]);
    // The PSBT pays the rate on the size its transaction will have signed, as the page says it does.
    const psbt = psbtFee(await box.inputValue());
    assert.ok(Math.abs(psbt.feeSats / rate - psbt.vbytes) <= 2, `${psbt.feeSats} sats on ${psbt.vbytes} vB at ${typed}`);
    await page.getByText(`${psbt.feeSats.toLocaleString("en-US")} sats`, { exact: true }).waitFor();
  }
  assert.deepEqual(await problems(), []);
}, { skip });
