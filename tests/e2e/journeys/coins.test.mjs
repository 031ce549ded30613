// The Coins page over two wallets synced from the fixture Electrum server: the list and its filters,
// freezing, the cost-basis dialog, the size distribution, the cost-basis line and a consolidation PSBT.
import { assert, journey, lineOf, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { editDateByKeys, rights } from "../lib/dates.mjs";
import { countBodyTurns } from "../lib/focus.mjs";
import { psbtFee } from "../lib/psbt.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;

journey("coins of two synced wallets: filter, freeze, price", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  const wallets = {};
  for (const [name, label] of [["wpkh", "Savings"], ["tr", "Spending"]]) {
    wallets[name] = await addFixtureWallet(host, fixture.describe.wallets[name], label);
    await host.invoke("sync_wallet", { id: wallets[name].id });
  }
  const want = (name) => fixture.describe.states[0].wallets[name].utxos;
  const all = [...want("wpkh"), ...want("tr")].sort((a, b) => b.amount - a.amount);
  const dust = all.filter((c) => c.amount < 10000).length;

  await open("/utxos");
  const rows = page.getByTestId("coin-row");
  await page.getByRole("heading", { name: "Coins" }).waitFor();
  await page.getByTestId("basis-line").getByText(
    `Cost basis: ${all.length} of ${all.length} coins missing a cost and date. "Lowest tax impact" only uses coins that have one. Amounts are in USD.`,
  ).waitFor();
  await rows.nth(all.length - 1).waitFor();
  assert.equal(await rows.count(), all.length);
  // Largest first, each with its outpoint and amount.
  for (const [i, c] of all.entries()) {
    const row = rows.nth(i);
    assert.ok((await row.textContent()).includes(btc(c.amount)), `row ${i} holds ${btc(c.amount)}`);
    assert.ok((await row.textContent()).includes(`${c.txid.slice(0, 8)}…${c.txid.slice(-8)}:${c.vout}`));
  }
  const chart = page.getByTestId("size-distribution");
  await chart.getByText(`${all.length} UTXOs · ${dust} dust`).waitFor();
  for (const label of ["Dust (<10k sats)", "Small (<100k)", "Medium (<1M)", "Large (<10M)", "Whale (10M+)"]) {
    await chart.getByText(label).waitFor();
  }
  const consolidation = page.getByTestId("consolidation-card");
  const generate = consolidation.getByRole("button", { name: "Generate PSBT" });
  assert.equal(await generate.isDisabled(), true);
  await consolidation.getByText("Select a single wallet to plan a consolidation.").waitFor();

  // One wallet: its coins only, and a consolidation can be asked for.
  await page.getByRole("combobox", { name: "Wallet" }).click();
  await page.getByRole("option", { name: "Savings" }).click();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="coin-row"]').length === n, want("wpkh").length);
  await chart.getByText(`${want("wpkh").length} UTXOs`, { exact: false }).waitFor();
  assert.equal(await generate.isDisabled(), false);
  assert.equal(await consolidation.getByText("Select a single wallet to plan a consolidation.").count(), 0);
  // The wallet's coins under 100,000 sats merge into one unsigned PSBT, shown as text.
  await consolidation.getByLabel("Fee rate (sat/vB)").fill("2");
  await generate.click();
  const psbt = consolidation.getByRole("textbox", { name: "Consolidation PSBT" });
  await psbt.waitFor();
  assert.match(await psbt.inputValue(), /^cHNidP8/);

  // Freeze the largest coin; the status filter works on the loaded list.
  const first = rows.first();
  await first.getByRole("button", { name: "Freeze" }).click();
  await first.getByText("frozen").waitFor();
  await first.getByRole("button", { name: "Unfreeze" }).waitFor();
  const status = page.getByRole("combobox", { name: "Status" });
  const chooseStatus = async (name) => {
    await status.click();
    await page.getByRole("option", { name }).click();
  };
  await chooseStatus("Frozen only");
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="coin-row"]').length === 1);
  await chooseStatus("Spendable only");
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="coin-row"]').length === n, want("wpkh").length - 1);
  await chooseStatus("Frozen only");
  await rows.first().getByRole("button", { name: "Unfreeze" }).click();
  await page.getByText("No UTXOs match these filters.").waitFor();
  const stored = await host.invoke("list_utxos", { filter: { wallet_id: wallets.wpkh.id } });
  assert.equal(stored.filter((c) => c.is_frozen).length, 0);
  await chooseStatus("All");

  // The cost-basis dialog: a date typed in part, or one that does not exist, reads as no date; the field
  // refuses it in place and nothing is sent until the date is whole. A good one is saved.
  const basisSaves = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/set_utxo_basis")) basisSaves.push(JSON.parse(r.postData() ?? "null"));
  });
  await rows.first().getByRole("button", { name: "Basis" }).click();
  const dialog = page.getByRole("dialog", { name: "Cost basis" });
  await dialog.getByText("Stored only on this machine.", { exact: false }).waitFor();
  await dialog.getByLabel("Cost (USD)").fill("1250.5");
  const dateField = dialog.getByLabel("Date acquired");
  const unfinished = dialog.getByRole("alert").filter({ hasText: "Finish the date or clear it" });
  const noSuchDate = dialog.getByRole("alert").filter({ hasText: "There is no such date" });
  // The refusal goes as the field holds no part of a date, cleared by keys, or a whole one typed after a
  // click, which selects what the field holds.
  const clearByKeys = async () => {
    await dateField.focus();
    await page.keyboard.press("Backspace");
  };
  const typeAfterClick = async () => {
    await dateField.click();
    await page.keyboard.type("20240301");
    assert.equal(await dateField.inputValue(), "2024-03-01");
  };
  for (const [what, typed, refusal, mend] of [
    ["the year alone", "2024", unfinished, clearByKeys],
    ["a day February does not have", "20230230", noSuchDate, typeAfterClick],
  ]) {
    await dateField.fill("");
    await dateField.focus();
    await page.keyboard.type(typed);
    await dialog.getByRole("button", { name: "Save" }).click();
    await refusal.waitFor();
    assert.equal(await dateField.getAttribute("aria-invalid"), "true", what);
    await mend();
    await refusal.waitFor({ state: "detached" });
    assert.equal(await dateField.getAttribute("aria-invalid"), null, what);
  }
  // A date typed day or month first stays as typed, its digits where they were typed, refused as it is typed
  // in the line's kept room, and is read once it can be only one date.
  const save = dialog.getByRole("button", { name: "Save" });
  const saveAt = (await save.boundingBox()).y;
  for (const [typed, shown, line] of [
    ["15.11.20", "15.11.20", "Type the date year first, as yyyy-mm-dd"],
    ["1/2/2025", "1/2/2025", "Year first: 2025-02-01 or 2025-01-02"],
    ["11-15-2023", "2023-11-15", null],
  ]) {
    await dateField.fill("");
    await dateField.focus();
    await page.keyboard.type(typed);
    assert.deepEqual([await dateField.inputValue(), await lineOf(dateField), (await save.boundingBox()).y], [shown, line, saveAt], typed);
  }
  await dialog.getByLabel("Cost (USD)").focus();
  await typeAfterClick();
  // An edit inside the date changes only its place: the month's last digit emptied is refused as part of a
  // date, and typed again gives the date back, the caret where the keys left it.
  await editDateByKeys(page, dateField, null, ["End", ...Array(3).fill("ArrowLeft"), "Backspace"], "2024-0|_-01", "Backspace in the month");
  await dialog.getByRole("button", { name: "Save" }).click();
  await unfinished.waitFor();
  await editDateByKeys(page, dateField, null, ["Home", ...rights(6), "3"], "2024-03|-01", "the month's digit typed again");
  await unfinished.waitFor({ state: "detached" });
  assert.equal(await page.getByText("Couldn't save cost basis", { exact: true }).count(), 0);
  assert.deepEqual(basisSaves, []);
  await dialog.getByLabel("Note (optional)").fill("  bought on exchange ");
  // From the click on Save until the focus is back on the row's Basis button, every task of the page finds
  // it on a control: a key pressed at any moment meanwhile never starts from the body.
  const bodyTurns = await countBodyTurns(page);
  await dialog.getByRole("button", { name: "Save" }).click();
  await page.getByText("Cost basis saved", { exact: true }).waitFor();
  await dialog.waitFor({ state: "hidden" });
  const basisButton = rows.first().getByRole("button", { name: "Basis" });
  await page.waitForFunction((b) => b === document.activeElement, await basisButton.elementHandle());
  assert.equal(await bodyTurns(), 0, "turns with the focus on the body");
  assert.equal(basisSaves.length, 1);
  await rows.first().getByText("1,250.5 USD · 2024-03-01").waitFor();
  // The note shows as the page's own tooltip over the cost.
  await rows.first().getByText("1,250.5 USD · 2024-03-01").hover();
  await page.getByRole("tooltip", { name: "bought on exchange" }).waitFor();
  await page.getByTestId("basis-line").getByText(`Cost basis: ${all.length - 1} of ${all.length} coins missing`, { exact: false }).waitFor();

  // In the smallest window the filters keep to one line, and the status filter, showing "All", is labelled
  // on screen as the archived switch is.
  await page.setViewportSize({ width: 1024, height: 768 });
  const filters = [page.getByRole("switch", { name: "Show archived" }), page.getByRole("combobox", { name: "Wallet" }), status];
  const middles = await Promise.all(filters.map(async (f) => ((b) => Math.round(b.y + b.height / 2))(await f.boundingBox())));
  assert.equal(new Set(middles).size, 1, `the filters sit at ${middles.join(", ")}`);
  const statusLabels = await status.evaluate((s) =>
    [...s.labels].filter((l) => l.getBoundingClientRect().width > 0).map((l) => l.textContent),
  );
  assert.deepEqual(statusLabels, ["Status"]);
  const priced = (await host.invoke("list_utxos", { filter: { wallet_id: wallets.wpkh.id } }))[0];
  assert.deepEqual([priced.acquisition_cost_fiat, priced.acquisition_date, priced.acquisition_note], [1250.5, "2024-03-01", "bought on exchange"]);

  assert.deepEqual(await problems(), []);
}, { skip });

journey("the consolidation fee rate and a coin's cost read as typed, never sent as another number", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  const wallet = await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Savings");
  await host.invoke("sync_wallet", { id: wallet.id });
  const sent = { plan_consolidation: [], set_utxo_basis: [] };
  page.on("request", (r) => {
    const command = /\/__invoke\/(\w+)/.exec(r.url())?.[1];
    if (command in sent) sent[command].push(JSON.parse(r.postData() ?? "null"));
  });
  await open("/utxos");
  await page.getByRole("combobox", { name: "Wallet" }).click();
  await page.getByRole("option", { name: "Savings" }).click();
  const consolidation = page.getByTestId("consolidation-card");
  const generate = consolidation.getByRole("button", { name: "Generate PSBT" });
  const fee = consolidation.getByLabel("Fee rate (sat/vB)");
  await generate.waitFor();
  await until(async () => !(await generate.isDisabled()), "Generate PSBT offered for the wallet");

  // Emptied by keys the field shows nothing (not 0), and a 2 typed next is 2 (not 02).
  await fee.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  assert.deepEqual([await fee.inputValue(), await lineOf(fee), await generate.isDisabled()], ["", "Enter a fee rate", true]);
  await page.keyboard.type("2");
  assert.deepEqual([await fee.inputValue(), await lineOf(fee), await generate.isDisabled()], ["2", null, false]);
  await fee.fill("0,05");
  await consolidation.getByRole("alert").filter({ hasText: "At least 0.1 sat/vB" }).waitFor();
  assert.equal(await generate.isDisabled(), true);
  // Under 1 sat/vB the rate is taken, and the field says older nodes may not relay it.
  await fee.fill("0,5");
  assert.deepEqual(
    [await lineOf(fee), await fee.getAttribute("aria-invalid"), await generate.isDisabled()],
    ["Under 1 sat/vB, older nodes may not relay it", null, false],
  );
  await generate.click();
  const psbtText = consolidation.getByRole("textbox", { name: "Consolidation PSBT" });
  await psbtText.waitFor();
  assert.deepEqual(sent.plan_consolidation.map((a) => a.feeRateSatPerVb), [0.5]);
  const psbt = psbtFee(await psbtText.inputValue());
  assert.ok(Math.abs(psbt.feeSats / 0.5 - psbt.vbytes) <= 2, `${psbt.feeSats} sats on ${psbt.vbytes} vB`);

  // The cost: needed once a date is typed; "18,000" could be either of two costs and is refused; "18.000,50"
  // is one.
  await page.getByTestId("coin-row").first().getByRole("button", { name: "Basis" }).click();
  const dialog = page.getByRole("dialog", { name: "Cost basis" });
  const cost = dialog.getByLabel("Cost (USD)");
  const saveBasis = dialog.getByRole("button", { name: "Save" });
  await dialog.getByLabel("Date acquired").focus();
  await page.keyboard.type("20240301");
  assert.deepEqual([await lineOf(cost), await saveBasis.isDisabled()], ["Enter the cost with the date", true]);
  for (const [typed, line] of [["18,000", "Write 18000 or 18"], ["250.125", "Write 250125, or round 250.125 to 2 decimals"]]) {
    await cost.fill(typed);
    await dialog.getByRole("alert").filter({ hasText: line }).waitFor();
    assert.deepEqual([await cost.getAttribute("aria-invalid"), await saveBasis.isDisabled()], ["true", true], typed);
  }
  // A note over its limit says so in its kept room as it goes over, with Save and Clear basis off and in place.
  const note = dialog.getByLabel("Note (optional)");
  const clearBasis = dialog.getByRole("button", { name: "Clear basis" });
  const where = async () => [(await saveBasis.boundingBox()).y, (await clearBasis.boundingBox()).y];
  const at = await where();
  await note.fill("n".repeat(500));
  assert.deepEqual([await lineOf(note), await clearBasis.isDisabled()], [null, false]);
  await note.press("End");
  await page.keyboard.type("!");
  assert.deepEqual(
    [await lineOf(note), await note.getAttribute("aria-invalid"), await saveBasis.isDisabled(), await clearBasis.isDisabled(), await where()],
    ["Keep the note to 500 characters at most.", "true", true, true, at],
  );
  await note.fill("paid in cash");
  await cost.fill("18.000,50");
  assert.deepEqual([await lineOf(cost), await saveBasis.isDisabled()], [null, false]);
  await saveBasis.click();
  await page.getByText("Cost basis saved", { exact: true }).waitFor();
  assert.deepEqual(sent.set_utxo_basis.map((a) => [a.costFiat, a.acquiredAt, a.note]), [[18000.5, "2024-03-01", "paid in cash"]]);
  assert.deepEqual(await problems(), []);
}, { skip });
