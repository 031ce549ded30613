// The Inheritance page: the sealed family letter across a lock and unlock (and a letter that cannot be
// read, replaced only after the native question), wallet notes and the heir view, recovery contacts,
// drills and the review reminder, the exports through the save dialog and the import through the open one.
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, heapStringsWith, journey, PASSPHRASE, shellMissing, startHost, unlockVault, until, untilEnabled } from "../lib/app.mjs";
import { dragText, editDateByKeys, pasteIntoDate, rights } from "../lib/dates.mjs";

async function missingPieces() {
  const missing = await shellMissing();
  if (missing) return missing;
  const host = await startHost();
  try {
    const answer = await host.call("get_inheritance_packet");
    return answer.err?.endsWith("is not built yet") ? answer.err : false;
  } finally {
    await host.stop();
  }
}
const skip = await missingPieces();

const toasts = (page) => page.locator("[data-variant]");
const toast = (page, title) => toasts(page).filter({ hasText: title }).first().waitFor();

async function openInheritance(host, open) {
  await unlockVault(host);
  const page = await open("/inheritance");
  await page.getByRole("heading", { name: "Inheritance" }).waitFor();
  return page;
}

// Writes to the application's database file with Python's own SQLite, as damage from outside would.
function damageDatabase(host, sql) {
  execFileSync("python3", ["-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(sys.argv[2]); c.commit()",
    join(host.dataDir, "pelto.db"), sql]);
}

const wallet = (name, extra) => ({
  input: { name, custody_type: "cold_storage", risk_level: "low", network: "bitcoin", ...extra },
});

journey("the letter is sealed, reads back after lock and unlock, and an unreadable one is replaced only after Yes", async ({ host, open, problems }) => {
  const page = await openInheritance(host, open);
  await page.getByTestId("untested-warning").waitFor();
  const letter = page.getByLabel("Letter", { exact: true });
  const text = "1. Trezor #1 is in the home safe.\n2. Call Ann first.";
  await letter.fill(text);
  await page.getByRole("button", { name: "Save instructions" }).click();
  await toast(page, "Letter saved");
  await page.locator('li[data-met="true"]', { hasText: "Written recovery instructions saved" }).waitFor();

  await page.getByRole("button", { name: "Lock vault", exact: true }).click();
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByRole("button", { name: "Unlock" }).click();
  await page.getByRole("heading", { name: "Inheritance" }).waitFor();
  await page.waitForFunction(() => document.querySelector('textarea[aria-label="Letter"]')?.value !== "");
  assert.equal(await page.getByLabel("Letter", { exact: true }).inputValue(), text);

  // A sealed letter that no longer opens: the card says so and saving asks first.
  damageDatabase(host, "UPDATE inheritance_configs SET instructions_encrypted = zeroblob(40) WHERE wallet_id IS NULL");
  await page.reload();
  await page.getByRole("alert").filter({ hasText: "Couldn't read your saved letter: decryption failure" }).waitFor();
  await page.getByLabel("Letter", { exact: true }).fill("a new letter");
  await host.queueDialog(false);
  await page.getByRole("button", { name: "Save instructions" }).click();
  const asked = async () => (await host.dialogs()).filter((d) => d.kind === "message");
  await until(async () => (await asked()).length > 0, "the replace question");
  const [question] = await asked();
  assert.equal(question.title, "Replace the saved letter?");
  assert.match(question.message, /could not be read \(decryption failure/);
  assert.equal((await host.call("get_inheritance_instructions")).err,
    "decryption failure (data may be corrupt or key is wrong)", "No keeps the saved letter");

  await host.queueDialog(true);
  await page.getByRole("button", { name: "Save instructions" }).click();
  await toast(page, "Letter saved");
  assert.equal(await host.invoke("get_inheritance_instructions"), "a new letter");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("heir wallets with their notes, the archived switch and the checklist", async ({ host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_wallet", wallet("Exchange stack", { custody_type: "exchange", source_type: "manual", manual_balance_sats: 5000 }));
  await host.invoke("add_wallet", wallet("Donations", { source_type: "address", descriptor: "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq" }));
  const old = await host.invoke("add_wallet", wallet("Old manual", { source_type: "manual" }));
  await host.invoke("archive_wallet", { id: old.id, archived: true });
  const page = await open("/inheritance");
  await page.getByRole("heading", { name: "Inheritance" }).waitFor();

  const blocks = page.getByTestId("heir-wallet");
  await blocks.first().waitFor();
  assert.equal(await blocks.count(), 2);
  const donations = blocks.filter({ hasText: "Donations" });
  await donations.getByText("Address only").waitFor();
  await donations.getByText("heir cannot reconstruct without extra info you store in notes").waitFor();
  await donations.getByText("Watched addresses: bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq").waitFor();
  await blocks.filter({ hasText: "Exchange stack" })
    .getByText("Manual balance entry: there is no on-chain data an heir could import.").waitFor();

  const checklist = page.locator("ol > li");
  await checklist.nth(3).waitFor();
  assert.equal(await checklist.count(), 4);
  assert.match(await checklist.nth(2).innerText(), /no Electrum server is saved in Pelto/);

  const note = donations.getByLabel("Note for this wallet (encrypted)");
  await note.fill("The paper with this address is in the red folder.");
  await donations.getByRole("button", { name: "Save note" }).click();
  await toast(page, "Note saved");
  await page.reload();
  await page.getByTestId("heir-wallet").first().waitFor();
  const again = page.getByTestId("heir-wallet").filter({ hasText: "Donations" }).getByLabel("Note for this wallet (encrypted)");
  // The field may be drawn again once the sealed note arrives, so ask the locator each time, not a handle.
  await until(async () => (await again.inputValue()) !== "", "the saved note after a reload");
  assert.equal(await again.inputValue(), "The paper with this address is in the red folder.");

  await page.setViewportSize({ width: 1024, height: 768 });
  await page.screenshot({ path: "test-results/inheritance-wallets-1024.png" });
  await page.getByRole("switch", { name: "Show archived" }).click();
  const archived = page.getByTestId("heir-wallet").filter({ hasText: "Old manual" });
  await archived.getByText("archived", { exact: true }).waitFor();
  assert.equal(await page.getByTestId("heir-wallet").count(), 3);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("contacts, drills and an overdue review date", async ({ host, context, open, problems }) => {
  const page = await openInheritance(host, open);
  await page.getByText("No contacts added yet.").waitFor();
  await page.getByTestId("drill-status").filter({ hasText: "Status: never tested" }).waitFor();

  await page.getByRole("button", { name: "Add", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Add recovery contact" });
  const add = dialog.getByRole("button", { name: "Add contact" });
  assert.equal(await add.isDisabled(), true);
  await dialog.getByLabel("Name").fill("Ann");
  await dialog.getByLabel("Holds a key share / hardware device").click();
  await add.click();
  await dialog.waitFor({ state: "hidden" });
  const contact = page.getByTestId("contact").filter({ hasText: "Ann" });
  await contact.getByText("—").waitFor();
  await contact.getByText("holds key share").waitFor();
  await page.locator('li[data-met="true"]', { hasText: "At least one recovery contact designated" }).waitFor();
  const [stored] = (await host.invoke("get_inheritance_config")).contacts;
  assert.equal(stored.relationship, "", "the empty text is sent as typed");
  assert.equal(stored.has_notes, false);

  await page.getByRole("button", { name: "Mark drill passed" }).click();
  await page.getByTestId("drill-status").filter({ hasText: "Status: tested pass" }).waitFor();
  await page.getByTestId("untested-warning").waitFor({ state: "detached" });
  await page.locator('li[data-met="true"]', { hasText: "Full recovery drill completed successfully" }).waitFor();
  await page.getByRole("button", { name: "Mark drill failed" }).click();
  await page.getByTestId("drill-status").filter({ hasText: "Status: tested fail" }).waitFor();
  await page.locator('li[data-met="false"]', { hasText: "Full recovery drill completed successfully" }).waitFor();

  await page.getByLabel("Review this packet by").fill("2020-01-15");
  await page.getByLabel("Note (encrypted)").fill("re-check descriptors");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await toast(page, "Reminder saved");
  await page.getByTestId("review-overdue").filter({ hasText: "Review was due 2020-01-15." }).waitFor();
  assert.deepEqual(await host.invoke("get_review_reminder"),
    { review_by: "2020-01-15", note: "re-check descriptors", overdue: true });

  // A date typed in part reads as no date: the field refuses it in place, and nothing is sent, rather
  // than the reminder being cleared.
  const reminderSaves = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/save_review_reminder")) reminderSaves.push(JSON.parse(r.postData() ?? "null"));
  });
  const reviewBy = page.getByLabel("Review this packet by");
  const unfinished = page.getByRole("alert").filter({ hasText: "Finish the date or clear it" });
  // A date typed day or month first keeps its digits as typed and is refused as it is typed, on one line of
  // the kept room in the narrowest card: Save reminder stays where it was, and sends nothing.
  await page.setViewportSize({ width: 1024, height: 768 });
  const saveReminder = page.getByRole("button", { name: "Save reminder" });
  const saveAt = (await saveReminder.boundingBox()).y;
  for (const [typed, line] of [["15.11.20", "Type the date year first, as yyyy-mm-dd"], ["1/2/2025", "Year first: 2025-02-01 or 2025-01-02"]]) {
    await reviewBy.fill("");
    await reviewBy.focus();
    await page.keyboard.type(typed);
    const refused = page.getByRole("alert").filter({ hasText: line });
    await saveReminder.click();
    assert.deepEqual(
      [await reviewBy.inputValue(), await refused.count(), (await refused.boundingBox()).height, (await saveReminder.boundingBox()).y],
      [typed, 1, 20, saveAt],
      typed,
    );
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  await reviewBy.fill("");
  await reviewBy.focus();
  await page.keyboard.type("06");
  await page.getByLabel("Note (encrypted)").fill("half a date");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await unfinished.waitFor();
  assert.equal(await reviewBy.getAttribute("aria-invalid"), "true");
  // Cleared by keys (the focus selects what it holds), the field drops the refusal with the last digit.
  await reviewBy.focus();
  await page.keyboard.press("Backspace");
  await unfinished.waitFor({ state: "detached" });
  assert.equal(await reviewBy.getAttribute("aria-invalid"), null);
  await page.keyboard.type("06");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await unfinished.waitFor();
  await reviewBy.fill("2031-06-30");
  await unfinished.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Save reminder" }).click();
  await toast(page, "Reminder saved");
  await page.getByTestId("review-overdue").waitFor({ state: "detached" });
  assert.equal(await toasts(page).filter({ hasText: "Reminder cleared" }).count(), 0);
  assert.equal(reminderSaves.length, 1);
  assert.deepEqual(await host.invoke("get_review_reminder"), { review_by: "2031-06-30", note: "half a date", overdue: false });

  // An edit inside the date changes only the place where it is made, and the caret stays there; a place
  // emptied inside is refused as part of a date, and one the calendar lacks for what it is.
  for (const [what, text, keys, after] of [
    ["a digit inside replaces the one after the caret", "2024-03-01", ["Home", ...rights(6), "4"], "2024-04|-01"],
    ["Backspace empties one place; the next digit fills it", "2031-06-30", ["Home", ...rights(7), "Backspace", "7"], "2031-07|-30"],
    ["a digit after Home replaces the first", "2024-03-01", ["Home", "1"], "1|024-03-01"],
    ["Delete before a dash empties the place after it", "2024-03-01", ["Home", ...rights(4), "Delete"], "2024-_|3-01"],
    ["Backspace after a dash empties the place before it", "2024-03-01", ["Home", ...rights(5), "Backspace"], "202|_-03-01"],
  ]) {
    await editDateByKeys(page, reviewBy, text, keys, after, what);
  }
  await editDateByKeys(page, reviewBy, "2024-12-15", ["End", "ArrowLeft", "ArrowLeft", "Backspace", "Backspace", "Backspace"],
    "202|_-__-15", "three Backspaces before the day");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await unfinished.waitFor();
  await editDateByKeys(page, reviewBy, null, ["Home", ...rights(3), "4", "0", "1"], "2024-01|-15", "the places emptied, filled again");
  await unfinished.waitFor({ state: "detached" });
  await reviewBy.fill("2023-02-30");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await page.getByRole("alert").filter({ hasText: "There is no such date" }).waitFor();
  assert.equal(reminderSaves.length, 1);
  await editDateByKeys(page, reviewBy, "2024-03-01", ["Home", ...rights(6), "4"], "2024-04|-01", "the digit typed inside");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await until(() => reminderSaves.length === 2, "the reminder saved");
  await until(async () => (await host.invoke("get_review_reminder")).review_by === "2024-04-01", "the date typed stored");

  // A whole date pasted through the clipboard replaces the whole field wherever the caret is; one whose day
  // and month could be either way round is refused in place, with a line asking for the year first.
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  const yearFirst = page.getByRole("alert").filter({ hasText: "Paste the date year first, as yyyy-mm-dd" });
  await pasteIntoDate(page, reviewBy, "2025/1/2", ["Home"], "2025-01-02|", "a date pasted after Home");
  await pasteIntoDate(page, reviewBy, "1/2/2025", ["Home", ...rights(6)], "2025-0|1-02", "a date of uncertain order pasted inside");
  await yearFirst.waitFor();
  await pasteIntoDate(page, reviewBy, "2027-03-15T23:30:00-08:00", ["Home", ...rights(6)], "2027-03-15|",
    "a date and time pasted inside, read as the date written");
  await pasteIntoDate(page, reviewBy, "15.03.2024", ["Home", ...rights(5), "Shift+ArrowRight", "Shift+ArrowRight"], "2024-03-15|",
    "a date with its day first pasted over the month");
  await yearFirst.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Save reminder" }).click();
  await until(() => reminderSaves.length === 3, "the reminder saved");
  await until(async () => (await host.invoke("get_review_reminder")).review_by === "2024-03-15", "the date pasted stored");

  await reviewBy.fill("");
  await page.getByLabel("Note (encrypted)").fill("");
  await page.getByRole("button", { name: "Save reminder" }).click();
  await toast(page, "Reminder cleared");
  await page.getByTestId("review-overdue").waitFor({ state: "detached" });

  await page.setViewportSize({ width: 1024, height: 768 });
  await page.screenshot({ path: "test-results/inheritance-1024.png", fullPage: true });
  assert.deepEqual(await problems(), []);
}, { skip });

const ZPUB = "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
const KEY_A = "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const KEY_B = "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
const WIF = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";

journey("a drop the review date refuses leaves both fields as they were, and one it takes moves its date in", async ({ host, open, problems }) => {
  const page = await openInheritance(host, open);
  const reviewBy = page.getByLabel("Review this packet by");
  const note = page.getByLabel("Note (encrypted)");
  const yearFirst = page.getByRole("alert").filter({ hasText: "Paste the date year first, as yyyy-mm-dd" });
  await reviewBy.fill("2024-03-16");
  // Refused and taken in turn, so that each refusal's line comes anew. A date of uncertain order is refused
  // as when it is pasted; a date and time is taken as its date.
  for (const [noteText, dragged, taken] of [
    ["some junk words here", "junk words", null],
    ["call 2027-03-15 10:00 sharp", "2027-03-15 10:00", "2027-03-15"],
    ["due 05/06/2027", "05/06/2027", null],
    ["March 16, 2023", "March 16, 2023", "2023-03-16"],
    ["bought at the shop", "bought at the shop", null],
  ]) {
    const dateBefore = await reviewBy.inputValue();
    await note.fill(noteText);
    await dragText(page, note, dragged, reviewBy);
    if (taken === null) await yearFirst.waitFor();
    else await until(async () => (await reviewBy.inputValue()) === taken, `${dragged} dropped on the date taken`);
    // Taken, the text moves: it leaves the note, as any drag of text does.
    const after = taken === null ? [noteText, dateBefore] : [noteText.replace(dragged, ""), taken];
    assert.deepEqual([await note.inputValue(), await reviewBy.inputValue()], after, `${dragged} dropped on the date`);
  }
  assert.deepEqual(await problems(), []);
}, { skip });

journey("every export format goes through the save dialog, and a closed dialog shows nothing", async ({ host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_wallet", wallet("Savings", { source_type: "zpub", xpub: ZPUB }));
  const page = await open("/inheritance");
  await page.getByRole("heading", { name: "Inheritance" }).waitFor();
  const dir = await mkdtemp(join(tmpdir(), "pelto-exports-"));

  await page.getByLabel("Letter template").click();
  await page.getByRole("option", { name: "Technical multisig" }).click();
  await page.getByText("Several signing devices, some needed together. Lists each one.").waitFor();

  // JSON with the cost basis, then Markdown: the box is unticked and unusable there.
  await page.getByLabel("Advanced packet format").click();
  await page.getByRole("option", { name: "JSON (importable)" }).click();
  const basis = page.getByLabel("Include cost basis (JSON only; never in the family letter)");
  await basis.check();

  const exports = [
    ["Download simple letter (for family)", "letter.md", "# A letter about my bitcoin\n", "Save letter for family"],
    ["Printable PDF, with blanks to fill in by hand", "letter.pdf", "%PDF-1.4\n", "Save letter for family (PDF)"],
    ["Download advanced packet (Sparrow / helper)", "packet.json", "{\n  \"format_version\": 2,", "Save advanced packet"],
    ["Printable recovery packet (PDF)", "packet.pdf", "%PDF-1.4\n", "Save advanced packet (PDF)"],
  ];
  for (const [button, name, start, title] of exports) {
    const file = join(dir, name);
    await host.queueDialog(file);
    await page.getByRole("button", { name: button }).click();
    await toasts(page).filter({ hasText: "File saved" }).filter({ hasText: file }).first().waitFor();
    assert.ok(readFileSync(file, "latin1").startsWith(start), name);
    assert.equal((await host.dialogs()).at(-1).title, title);
  }
  assert.match(readFileSync(join(dir, "letter.md"), "utf8"), /Technical|signing devices listed below/);
  // The printout has the heir import the letter file by the name its save offers, which the card asks to keep.
  const offered = (await host.dialogs()).find((d) => d.title === "Save letter for family").default_name;
  assert.match(execFileSync("pdftotext", [join(dir, "letter.pdf"), "-"], { encoding: "utf8" }).replace(/\s+/g, " "),
    new RegExp(`pick the file ${offered.replace(".", "\\.")} saved with this printout`));
  assert.equal(await page.getByText(`keep it, named ${offered}, with the printout`).count(), 1, "the card names the letter file");

  await page.getByLabel("Advanced packet format").click();
  await page.getByRole("option", { name: "Markdown (readable)" }).click();
  assert.equal(await basis.isChecked(), false);
  assert.equal(await basis.isDisabled(), true);
  await host.queueDialog(join(dir, "packet.md"));
  await page.getByRole("button", { name: "Download advanced packet (Sparrow / helper)" }).click();
  await toasts(page).filter({ hasText: join(dir, "packet.md") }).first().waitFor();
  assert.ok(readFileSync(join(dir, "packet.md"), "utf8").startsWith("# Pelto inheritance packet (watch-only)\n"));

  // A closed dialog: the export answers null and no toast appears.
  await page.waitForFunction(() => document.querySelectorAll("[data-variant]").length === 0, null, { timeout: 60000 });
  await host.queueDialog(null);
  const asked = (await host.dialogs()).length;
  const letter = page.getByRole("button", { name: "Download simple letter (for family)" });
  await letter.click();
  await until(async () => (await host.dialogs()).length > asked, "the letter's save dialog");
  await untilEnabled(letter, "Download simple letter");
  assert.equal(await toasts(page).count(), 0);
  await rm(dir, { recursive: true, force: true });
  assert.deepEqual(await problems(), []);
}, { skip });

journey("importing a packet and a letter file through the open dialog", async ({ host, open, problems }) => {
  await unlockVault(host);
  const page = await open("/inheritance");
  await page.getByRole("heading", { name: "Inheritance" }).waitFor();
  const dir = await mkdtemp(join(tmpdir(), "pelto-imports-"));
  const entry = (name, kind, extra) => ({
    id: name, name, kind, source_type: "zpub", network: "bitcoin", archived: false, ...extra,
  });
  const packet = {
    format_version: 2,
    wallets: [
      entry("Savings", "xpub", { xpub: ZPUB }),
      entry("Donations", "address_only", {
        addresses: [ADDRESS], snapshot: { balance_sats: 55000, utxo_count: 3, as_of: "2024-12-31" },
      }),
      entry("Cash", "manual", {}),
    ],
  };
  writeFileSync(join(dir, "packet.json"), JSON.stringify(packet, null, 2));
  const letterText = "# A letter about my bitcoin\n\nThe devices are in the safe.";
  writeFileSync(join(dir, "letter.md"),
    `${letterText}\n\n\`\`\`pelto-inherit-json\n${JSON.stringify({ ...packet, letter: letterText })}\n\`\`\`\n`);
  writeFileSync(join(dir, "notes.md"), "# Pelto inheritance packet (watch-only)\n\nnothing to import\n");

  await host.queueDialog(join(dir, "packet.json"));
  await page.getByRole("button", { name: "Import a letter or packet…" }).click();
  await toasts(page).filter({ hasText: "Imported 2 wallets" }).filter({ hasText: "1 skipped. See the list below." }).first().waitFor();
  const result = page.getByTestId("import-result");
  await result.getByText("Imported: Savings, Donations").waitFor();
  await result.getByText("Skipped Cash: manual wallets can't be imported").waitFor();
  assert.equal((await host.dialogs()).at(-1).title, "Choose a letter or packet");
  // The heir view lists the imported wallets.
  await page.getByText("Wallets an heir would import").waitFor();
  await page.getByText("Donations", { exact: true }).first().waitFor();

  await host.queueDialog(join(dir, "letter.md"));
  await page.getByRole("button", { name: "Import a letter or packet…" }).click();
  await toasts(page).filter({ hasText: "Nothing new imported" })
    .filter({ hasText: "3 skipped. See the list below. The letter was saved to your notes." }).first().waitFor();
  await result.getByText("The letter from the file was saved (encrypted) under \"Letter / notes\".").waitFor();
  await result.getByText("Skipped Savings: already in this Pelto").waitFor();
  await page.waitForFunction((text) => document.querySelector('textarea[aria-label="Letter"]')?.value === text, letterText);
  await page.locator('li[data-met="true"]', { hasText: "Written recovery instructions saved" }).waitFor();

  await host.queueDialog(join(dir, "notes.md"));
  await page.getByRole("button", { name: "Import a letter or packet…" }).click();
  await toasts(page).filter({ hasText: "Import failed" }).filter({ hasText: "this file has nothing Pelto can import" }).first().waitFor();

  // A key in a wallet's name skips the wallet, named by its place in the file; one in a cosigner's label is
  // taken out of the vault. The page says where, and holds none of the key.
  const cosigner = (label, xpub, fingerprint) => ({ label, xpub, fingerprint, derivation_path: "m/48'/0'/0'/2'", hardware_model: null });
  const secrets = {
    format_version: 2,
    wallets: [
      entry(`key:${WIF}`, "xpub", { xpub: ZPUB }),
      entry("Vault", "multisig", {
        multisig: { threshold_m: 2, total_n: 2, script_type: "p2wsh", cosigners: [cosigner(`key:${WIF}`, KEY_A, "aaaaaaaa"), cosigner("B", KEY_B, "bbbbbbbb")] },
      }),
    ],
  };
  writeFileSync(join(dir, "secrets.json"), JSON.stringify(secrets));
  await host.queueDialog(join(dir, "secrets.json"));
  await page.getByRole("button", { name: "Import a letter or packet…" }).click();
  await result.getByText("Imported: Vault").waitFor();
  await result.getByText("Skipped wallet 1 in the file: its name was refused: this looks like a single private key (WIF).", { exact: false }).waitFor();
  await result.getByText('In Vault, cosigner 1\'s label was replaced by "Cosigner 1": this looks like a single private key (WIF).', { exact: false }).waitFor();
  assert.deepEqual(await heapStringsWith(page, WIF.slice(8, 40)), []);
  await rm(dir, { recursive: true, force: true });
  assert.deepEqual(await problems(), []);
}, { skip });
