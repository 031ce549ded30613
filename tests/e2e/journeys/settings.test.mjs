// The Settings page: preferences kept across a reload, the encrypted backup out and back in, local copies,
// one export at a time whatever pages are visited meanwhile, the explorer form, auto-lock and the keyring
// helper.
import { join } from "node:path";
import { assert, holdCommand, journey, PASSPHRASE, shellMissing, unlockVault, until, untilEnabled } from "../lib/app.mjs";

const skip = await shellMissing();
const toasts = (page) => page.locator("li[data-variant]");
const toast = (page, title) => toasts(page).filter({ hasText: title });

async function choose(page, selectName, option) {
  await page.getByRole("combobox", { name: selectName }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

// Waits until the stored preferences hold `expected` (the display card's saves show no toast).
async function storedSoon(host, expected) {
  await until(async () => {
    const stored = Object.fromEntries(await host.invoke("get_all_preferences"));
    return Object.entries(expected).every(([key, value]) => stored[key] === value);
  }, `the preferences ${JSON.stringify(expected)}`);
}

async function settingsShown(page) {
  await page.getByRole("heading", { name: "Settings" }).waitFor();
  await page.getByText("Preferences, backups and the vault.").waitFor();
}

journey("preferences are saved and read back after a reload; a negative price, or one read two ways, is refused in place", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/settings");
  await settingsShown(page);

  await choose(page, "Display unit", "Sats");
  await choose(page, "Fiat currency", "EUR");
  await page.getByText("Manual price (BTC/EUR)").waitFor();
  const price = page.getByLabel("Manual price (BTC/EUR)");
  const set = page.getByRole("button", { name: "Set", exact: true });
  // "65.432" is refused with both readings, as "65.000" is: a mark before three digits is no grouping to the
  // field, whatever the digits.
  for (const [typed, line] of [
    ["-5", "Enter a price of 0 or more, or leave it empty for none"],
    ["65.432", "Write 65432, or round 65.432 to 2 decimals"],
  ]) {
    await price.fill(typed);
    await page.getByRole("alert").filter({ hasText: line }).waitFor();
    assert.equal(await set.isDisabled(), true, typed);
  }
  await price.fill("65000");
  await set.click();
  await choose(page, "Check for payments while Pelto is open", "Every 15 minutes");

  // The receive choices follow the display unit; a custom amount takes separators.
  await page.getByRole("combobox", { name: "Check on the device first from" }).click();
  await page.getByRole("option", { name: "100,000 sats" }).waitFor();
  await page.getByRole("option", { name: "Custom amount…" }).click();
  const custom = page.getByLabel("Custom amount in sats");
  const save = page.getByRole("button", { name: "Save", exact: true });
  await custom.fill("0");
  assert.equal(await save.isDisabled(), true);
  await custom.fill("123_456");
  await save.click();
  await toast(page, "Check on device from 123,456 sats").waitFor();

  await storedSoon(host, {
    display_unit: "sats", fiat_currency: "EUR", fiat_price_per_btc: "65000", auto_check_minutes: "15", receive_check_sats: "123456",
  });

  await page.reload();
  await settingsShown(page);
  // The stored preferences arrive after the page is drawn with its defaults.
  await page.getByRole("combobox", { name: "Display unit" }).filter({ hasText: "Sats" }).waitFor();
  await page.getByLabel("Custom amount in sats").waitFor();
  assert.equal(await page.getByRole("combobox", { name: "Display unit" }).innerText(), "Sats");
  assert.equal(await page.getByRole("combobox", { name: "Fiat currency" }).innerText(), "EUR");
  assert.equal(await page.getByLabel("Manual price (BTC/EUR)").inputValue(), "65000");
  assert.equal(await page.getByRole("combobox", { name: "Check for payments while Pelto is open" }).innerText(), "Every 15 minutes");
  assert.equal(await page.getByRole("combobox", { name: "Check on the device first from" }).innerText(), "Custom amount…");
  assert.equal(await page.getByLabel("Custom amount in sats").inputValue(), "123,456");

  // An emptied price saves 0, which reads as no price.
  await page.getByLabel("Manual price (BTC/EUR)").fill("");
  await page.getByRole("button", { name: "Set", exact: true }).click();
  await storedSoon(host, { fiat_price_per_btc: "0" });
  await page.reload();
  await settingsShown(page);
  assert.equal(await page.getByLabel("Manual price (BTC/EUR)").inputValue(), "");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("an encrypted backup exported and restored through the dialogs; local copies listed", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_wallet", {
    input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
  });
  await open("/settings");
  await settingsShown(page);
  const copies = page.getByRole("list", { name: "Local copies" }).getByRole("listitem");
  await copies.first().waitFor();
  assert.equal(await copies.count(), 1); // the start-up copy
  assert.match(await copies.first().innerText(), /automatic · \d+ KB · (just now|\d+s ago)/);

  // A closed save dialog shows nothing, once the export it ended has answered and its button takes presses.
  await host.queueDialog(null);
  const asked = (await host.dialogs()).length;
  const exportBackup = page.getByRole("button", { name: "Export encrypted backup…" });
  await exportBackup.click();
  await until(async () => (await host.dialogs()).length > asked, "the save dialog");
  await untilEnabled(exportBackup, "Export encrypted backup…");
  assert.equal(await toast(page, "Encrypted backup saved").count(), 0);

  const file = join(host.dataHome, "vault.peltobak");
  await host.queueDialog(file);
  await page.getByRole("button", { name: "Export encrypted backup…" }).click();
  await toast(page, "Encrypted backup saved").filter({ hasText: "restoring it needs your vault passphrase. It is not in the file." }).waitFor();

  await page.getByRole("button", { name: "Make a local copy now" }).click();
  await page.getByText("Local copy created.").waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[aria-label="Local copies"] li').length === 3);

  // The wallet added after the export is gone once the backup is restored.
  await host.invoke("add_wallet", {
    input: { name: "Later", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
  });
  await page.getByRole("button", { name: "Restore from encrypted backup…" }).click();
  const dialog = page.getByRole("dialog");
  await host.queueDialog(file);
  await dialog.getByRole("button", { name: "Choose file…" }).click();
  await dialog.getByText(file).waitFor();
  await dialog.getByLabel("Vault passphrase this backup was made with").fill(PASSPHRASE);
  await dialog.getByRole("button", { name: "Replace this vault" }).click();
  await toast(page, "Backup restored").filter({ hasText: "1 wallet in this vault." }).waitFor();
  assert.deepEqual((await host.invoke("list_wallets", { includeArchived: true })).map((w) => w.name), ["Exchange"]);

  // A long log shows its newest eight.
  for (let i = 0; i < 9; i++) await host.invoke("run_local_backup");
  assert.ok((await host.invoke("list_backups")).length > 8);
  await page.reload();
  await settingsShown(page);
  await copies.first().waitFor();
  assert.equal(await copies.count(), 8);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a running export shows on every control that starts one, on every page visited, and none starts a second", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/settings");
  await settingsShown(page);
  const main = page.locator("main");
  const goTo = async (name) => {
    await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name, exact: true }).click();
    await page.getByRole("heading", { level: 1, name }).waitFor();
  };
  const exportButton = main.getByRole("button", { name: "Export encrypted backup…" });
  const otherExports = {
    Settings: ["Make a local copy now"],
    Inheritance: [
      "Download simple letter (for family)",
      "Printable PDF, with blanks to fill in by hand",
      "Download advanced packet (Sparrow / helper)",
      "Printable recovery packet (PDF)",
    ],
  };
  // Every control on the page that starts an export: held (disabled), and the running one's spinning.
  const exportControls = (where) =>
    Promise.all(
      [...(where === "Settings" ? ["Export encrypted backup…"] : []), ...otherExports[where]].map(async (name) => {
        const button = main.getByRole("button", { name, exact: true });
        await button.waitFor();
        return [name, await button.isDisabled(), await button.locator(".animate-spin").count()];
      }),
    );
  // The palette's letter export, as it reads; while an export runs, Enter on it too (it starts nothing).
  const paletteLetter = async ({ enter }) => {
    await page.keyboard.press("Control+k");
    await page.keyboard.type("export letter");
    const letter = page.getByRole("option", { name: /^Export letter for family/ });
    await letter.waitFor();
    const text = await letter.innerText();
    if (enter) await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Command palette" }).waitFor({ state: "hidden" });
    return text.replace(/\s+/g, " ").trim();
  };

  const file = join(host.dataHome, "slow.peltobak");
  await host.queueDialog(file);
  const gate = await holdCommand(page, "export_encrypted_backup");
  await exportButton.click();
  await gate.held();
  const running = [
    ["Export encrypted backup…", true, 1],
    ["Make a local copy now", true, 0],
  ];
  await until(async () => JSON.stringify(await exportControls("Settings")) === JSON.stringify(running), "the export shown running");

  await goTo("Portfolio");
  await goTo("Inheritance");
  assert.deepEqual(await exportControls("Inheritance"), otherExports.Inheritance.map((name) => [name, true, 0]));
  assert.equal(await paletteLetter({ enter: true }), "Export letter for family Another export is running");
  await goTo("Settings");
  assert.deepEqual(await exportControls("Settings"), running);
  await exportButton.click({ force: true });
  assert.equal(await gate.count(), 1, "exports asked of the back end");

  await gate.release();
  await toast(page, "Encrypted backup saved").filter({ hasText: "slow.peltobak" }).waitFor();
  await until(async () => !(await exportButton.isDisabled()), "the export button taking presses again");
  assert.deepEqual(await exportControls("Settings"), running.map(([name]) => [name, false, 0]));
  assert.equal(await paletteLetter({ enter: false }), "Export letter for family");
  assert.equal(await toast(page, "Encrypted backup saved").count(), 1);
  // One save dialog was asked for: the backup's, and no letter's.
  assert.deepEqual((await host.dialogs()).filter((d) => d.kind === "save").map((d) => d.default_name), ["pelto-vault-backup.peltobak"]);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("the explorer form, auto-lock minutes and the keyring helper", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/settings");
  await settingsShown(page);

  // Explorer: off at first, so the lookup is disabled.
  const lookup = page.getByRole("button", { name: "Look up" });
  await page.getByText("Disabled. Turn the explorer on and save to look up an address.").waitFor();
  assert.equal(await lookup.isDisabled(), true);
  await page.getByLabel("Use a public explorer (off)").click();
  await page.getByText("Use a public explorer (on once saved)").waitFor();
  await choose(page, "Preset", "Custom (mempool-compatible)");
  assert.equal(await page.getByLabel("Base URL").inputValue(), "");
  await choose(page, "Preset", "blockstream.info (Esplora)");
  assert.equal(await page.getByLabel("Base URL").inputValue(), "https://blockstream.info");
  await page.getByLabel("Base URL").fill("http://127.0.0.1:9");
  await page.getByRole("button", { name: "Save explorer settings" }).click();
  await toast(page, "Public explorer enabled").waitFor();
  const saved = await host.invoke("get_explorer_settings");
  assert.equal(saved.enabled, true);
  assert.equal(saved.preset, "esplora");
  await page.getByLabel("Look up one address").fill("bcrt1qnotanaddress");
  assert.equal(await lookup.isDisabled(), false);
  // A bad server address is the back end's error, shown as it is.
  await page.getByLabel("Base URL").fill("ftp://example");
  await page.getByRole("button", { name: "Save explorer settings" }).click();
  await toast(page, "Couldn't save explorer settings").filter({ hasText: "invalid explorer URL" }).waitFor();
  // A phrase written into the address, as a host name the address's own check takes, is warned about under
  // the field, with Save off; the saved address stays.
  await page.getByLabel("Base URL").fill("https://legal-winner-thank-year-wave-sausage-worth-useful-legal-winner-thank-yellow.example");
  await page.getByRole("alert").filter({ hasText: "This looks like a seed phrase" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Save explorer settings" }).isDisabled(), true);
  assert.equal((await host.invoke("get_explorer_settings")).base_url, "http://127.0.0.1:9");

  // Auto-lock: the choices in order, then five minutes.
  await page.getByRole("combobox", { name: "Auto-lock" }).click();
  assert.deepEqual(
    (await page.getByRole("option").allInnerTexts()).map((s) => s.trim()),
    ["Never", "1 minute", "5 minutes", "10 minutes (default)", "15 minutes", "30 minutes", "1 hour"],
  );
  await page.getByRole("option", { name: "5 minutes", exact: true }).click();
  await toast(page, "Locks after 5 min without use").waitFor();
  assert.equal((await host.invoke("get_auto_lock")).minutes, 5);
  // The line under "Lock vault now" follows the choice made here.
  await page.getByText("Pelto locks after 5 minutes without use, when you click Lock, or when you quit.", { exact: false }).waitFor();
  assert.equal(await page.getByText("10 minutes unless you change it in Settings", { exact: false }).count(), 0);

  // The keyring helper, where a Secret Service answers.
  const status = await host.invoke("vault_status");
  const helper = page.getByRole("switch", { name: "Remember helper in the OS keychain" });
  if (!status.keychain_supported) {
    assert.equal(await helper.isDisabled(), true);
    await page.getByText("No keyring answers on this computer, so Pelto can't remember the passphrase here.").waitFor();
  } else {
    await helper.click();
    await page.getByPlaceholder("Vault passphrase").fill("not the passphrase");
    await page.getByRole("button", { name: "Turn on" }).click();
    await toast(page, "Couldn't change the keychain helper").filter({ hasText: "that isn't the vault passphrase" }).waitFor();
    await page.getByPlaceholder("Vault passphrase").fill(PASSPHRASE);
    await page.getByRole("button", { name: "Turn on" }).click();
    await toast(page, "Keychain helper on").waitFor();
    assert.equal((await host.invoke("vault_status")).keychain_remembered, true);
    await helper.click();
    await toast(page, "Keychain helper off").waitFor();
  }
  await page.getByText(/^Pelto 0\.6\.0$/).waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });
