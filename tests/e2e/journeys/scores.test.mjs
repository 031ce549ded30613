// The Security, Health and Privacy pages on a fresh data folder: the scores and their actions, saving the
// security setup and reading it back, health snapshots and their trend, and the daily snapshot taken once
// per day across lock and unlock.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { assert, journey, PASSPHRASE, shellMissing, unlockVault, until } from "../lib/app.mjs";

const skip = await shellMissing();

const scoreValue = (page) => page.getByTestId("score-value").first();

journey("security: score, factors and actions; the saved setup moves the score and reads back", async ({ host, open, problems }) => {
  await unlockVault(host);
  const page = await open("/security");
  await page.getByRole("heading", { name: "Security", exact: true }).waitFor();
  await page.waitForFunction(() => document.querySelector("[data-testid=score-value]")?.textContent === "40");
  const actions = page.getByTestId("action-row");
  assert.equal(await actions.count(), 4);
  assert.match(await actions.first().innerText(), /Distribute backups across more locations[\s\S]*Critical[\s\S]*\+15 pts/);
  await page.getByText("Geographic redundancy").waitFor();

  await page.getByLabel("Geographic backup locations").fill("3");
  await page.getByLabel("Hardware wallet model").fill("Vault device");
  await page.getByRole("switch", { name: "Firmware up to date" }).click();
  await page.getByRole("button", { name: "Save" }).click();
  await page.getByText("Security settings updated", { exact: true }).first().waitFor();
  // Locations 3 (+15) and one device, up to date, never restore-tested (15 → 15, 15 → 0): 40 + 15 − 15 = 40.
  await page.waitForFunction(() => document.querySelector("[data-testid=score-value]")?.textContent === "40");
  await page.getByText("Distribute backups across more locations").waitFor({ state: "detached" });

  // Coming back shows the stored answers, not the form's defaults.
  await open("/health");
  await page.getByRole("heading", { name: "Health score" }).waitFor();
  await open("/security");
  await page.waitForFunction(() => document.querySelector("#security-locations")?.value === "3");
  assert.equal(await page.getByLabel("Hardware wallet model").inputValue(), "Vault device");
  assert.equal(await page.getByRole("switch", { name: "Firmware up to date" }).getAttribute("aria-checked"), "true");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a hardware model holding a phrase, stored before it was screened, is warned about under its field, and Save waits until it is cleared", async ({ host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("update_security_config", { patch: { wallet_id: null, hardware_wallet_model: "Vault device" } });
  // As a restored older backup holds it: written past the screen, straight into the database.
  const numbered = "1. legal 2. winner 3. thank 4. year 5. wave 6. sausage 7. worth 8. useful 9. legal 10. winner 11. thank 12. yellow";
  execFileSync("python3", ["-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(sys.argv[2], (sys.argv[3],)); c.commit()",
    join(host.dataDir, "pelto.db"), "UPDATE security_config SET hardware_wallet_model = ? WHERE wallet_id IS NULL", numbered]);
  const page = await open("/security");
  const model = page.getByLabel("Hardware wallet model");
  const save = page.getByRole("button", { name: "Save" });
  // The warning sits in the model's own box, under it.
  const warning = page.locator("div:has(> #security-model)").getByRole("alert").filter({ hasText: "This looks like a seed phrase" });
  await warning.waitFor();
  assert.equal(await model.inputValue(), numbered);
  assert.equal(await save.isDisabled(), true);

  await model.fill("Vault device");
  await warning.waitFor({ state: "detached" });
  await save.click();
  await page.getByText("Security settings updated", { exact: true }).first().waitFor();
  const stored = await host.invoke("update_security_config", { patch: { wallet_id: null } });
  assert.equal(stored.hardware_wallet_model, "Vault device");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("health: composite, node card, dimensions; two snapshots draw the trend", async ({ host, open, problems }) => {
  await unlockVault(host);
  const page = await open("/health");
  await page.waitForFunction(() => document.querySelector("[data-testid=score-value]")?.textContent === "51");
  await page.getByText("No Bitcoin Core RPC configured. Add one in Node to score node health.").waitFor();
  assert.equal(await page.getByTestId("dimension").count(), 5);
  await page.getByText("40 · weight 27%").waitFor();
  await page.getByText("Not enough history yet — recompute over time to build a trend.").waitFor();

  await page.getByRole("button", { name: "Recompute" }).click();
  assert.equal((await host.invoke("get_health_history", {})).length, 0, "recomputing stores nothing");
  for (let i = 1; i <= 2; i++) {
    await page.getByRole("button", { name: "Save snapshot" }).click();
    await until(async () => (await host.invoke("get_health_history", {})).length >= i, `snapshot ${i}`);
  }
  await page.getByTestId("health-trend").locator("svg").first().waitFor();
  await page.locator("li[data-variant=success]").filter({ hasText: "Snapshot saved" }).first().waitFor();
  // Both snapshots are from today: the date axis names the day once.
  const ticks = page.getByTestId("health-trend").locator(".recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-label");
  await ticks.first().waitFor();
  assert.equal(await ticks.count(), 1);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("privacy: the empty state, the score and no actions", async ({ host, open, problems }) => {
  await unlockVault(host);
  const page = await open("/privacy");
  await page
    .getByText("No unspent coins in your unarchived wallets yet. Sync a wallet to see UTXO, script-type and address-reuse metrics.")
    .waitFor();
  await page.waitForFunction(() => document.querySelector("[data-testid=score-value]")?.textContent === "100");
  await page.getByText("No privacy leaks detected in your recorded data.").waitFor();
  await page.getByText("Common-input-ownership exposure", { exact: true }).waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("the daily snapshot is taken once per day across lock and unlock", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("set_preference", { key: "health_snapshot_daily", value: "true" });
  await open("/");
  const history = async () => (await host.invoke("get_health_history", {})).length;
  const relock = async () => {
    await page.getByRole("button", { name: "Lock vault" }).click();
    await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
    await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
    await page.getByRole("button", { name: "Unlock" }).click();
    await page.getByRole("button", { name: "Lock vault" }).waitFor();
  };
  await until(async () => (await history()) >= 1, "the day's snapshot");
  assert.equal(await history(), 1, "the first unlock of the day takes one");
  await relock();
  await page.waitForTimeout(1000);
  assert.equal(await history(), 1, "a second unlock the same day takes none");
  assert.deepEqual(await problems(), []);
}, { skip });
