// Restoring an encrypted backup from the set-up screen, and erasing all data back to it.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { assert, journey, PASSPHRASE, shellMissing, startHost, unlockVault } from "../lib/app.mjs";

const skip = await shellMissing();
const toasts = (page) => page.locator("[data-variant]");
const shellShown = (page) => page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();

// A backup of a vault with one manual wallet, exported by another instance of the application.
async function backupFromAnotherComputer(folder) {
  const other = await startHost();
  try {
    await unlockVault(other);
    await other.invoke("add_wallet", {
      input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
    });
    const file = join(folder, "vault.peltobak");
    await other.queueDialog(file);
    assert.equal(await other.invoke("export_encrypted_backup"), file);
    return file;
  } finally {
    await other.stop();
  }
}

journey("restore from the set-up screen: a letter and a wrong passphrase shown in place, then restored", async ({ page, host, open, problems }) => {
  const backup = await backupFromAnotherComputer(host.dataHome);
  const letter = join(host.dataHome, "letter-for-family.md");
  await writeFile(letter, "\n# A letter for my family\n");

  await open("/");
  await page.getByRole("heading", { name: "Create your vault" }).waitFor();
  await page.getByRole("button", { name: "Restore from an encrypted backup" }).click();
  const dialog = page.getByRole("dialog", { name: "Restore an encrypted backup" });
  await dialog.getByText("This loads your vault from a backup made with Settings, Encrypted backup.", { exact: false }).waitFor();
  const restore = dialog.getByRole("button", { name: "Restore", exact: true });
  const passphrase = dialog.getByLabel("Vault passphrase this backup was made with");
  assert.equal(await restore.isDisabled(), true);

  await host.queueDialog(letter);
  await dialog.getByRole("button", { name: "Choose file…" }).click();
  await dialog.getByText(letter).waitFor();
  await passphrase.fill(PASSPHRASE);
  await restore.click();
  await dialog.getByRole("alert").filter({ hasText: "this looks like a family letter or packet, not an encrypted backup" }).waitFor();

  // Closing keeps the chosen file and empties the passphrase.
  await host.queueDialog(backup);
  await dialog.getByRole("button", { name: "Choose file…" }).click();
  await dialog.getByText(backup).waitFor();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("button", { name: "Restore from an encrypted backup" }).click();
  await dialog.getByText(backup).waitFor();
  assert.equal(await passphrase.inputValue(), "");
  assert.equal(await restore.isDisabled(), true);

  await passphrase.fill("not the passphrase");
  await restore.click();
  await dialog.getByRole("alert").filter({ hasText: "wrong passphrase, or the backup file is damaged" }).waitFor();
  assert.equal((await host.invoke("vault_status")).initialized, false);

  await passphrase.fill(PASSPHRASE);
  await restore.click();
  await toasts(page).filter({ hasText: "Backup restored" })
    .filter({ hasText: "1 wallet in this vault. The backup's passphrase is now your vault passphrase." }).waitFor();
  await shellShown(page);
  const status = await host.invoke("vault_status");
  assert.equal(status.initialized && status.unlocked, true);
  const dialogs = (await host.dialogs()).filter((d) => d.kind === "open");
  assert.equal(dialogs[0].title, "Choose an encrypted Pelto backup");
  assert.deepEqual(dialogs[0].filters, [{ name: "Pelto encrypted backup", extensions: ["peltobak"] }]);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("erase all data with the confirmation word, back to the set-up screen", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/settings");
  await shellShown(page);
  assert.equal((await host.invoke("list_backups")).length, 1);  // the start-up copy
  await page.getByRole("button", { name: "Erase all data…" }).click();
  const dialog = page.getByRole("dialog", { name: "Erase all Pelto data on this computer?" });
  const erase = dialog.getByRole("button", { name: "Erase everything" });
  const word = dialog.getByLabel("Type ERASE to confirm");
  await word.fill("erase");
  assert.equal(await erase.isDisabled(), true);
  await word.fill("ERASE");
  const answered = page.waitForResponse((r) => r.url().endsWith("/__invoke/erase_all_data"));
  await erase.click();
  // The toast follows the answer: a keychain that was emptied (or held nothing) is a plain success.
  const { ok } = await (await answered).json();
  const description = ok.keychain_cleared
    ? "Create a new vault, or restore one from an encrypted backup."
    : "The remembered passphrase could not be removed from the keychain; it will not be used again.";
  await toasts(page).filter({ hasText: "All Pelto data erased" }).filter({ hasText: description }).waitFor();
  await page.getByRole("heading", { name: "Create your vault" }).waitFor();
  const status = await host.invoke("vault_status");
  assert.equal(status.initialized || status.unlocked, false);
  assert.deepEqual(await host.invoke("list_backups"), []);
  assert.deepEqual(await problems(), []);
}, { skip });
