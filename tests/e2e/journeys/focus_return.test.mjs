// Every dialog opened from a control gives the focus back to it, closed with Escape and with Close, at the
// smallest window and a common large one (also a dialog opened from inside another, and the restore dialog
// before there is a vault). Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { assertFocused } from "../lib/focus.mjs";
import { DIALOGS, escapeFrom, main, onDialogsPage, setUp, SIZES } from "../lib/focus_journeys.mjs";
import { listPlaced } from "../lib/room.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });

// Opens the dialog named `name` with Enter on `opener`, closes it with Escape, then again with its Close
// button pressed from the keyboard; after each, `opener` has the focus again.
async function openAndCloseBothWays(page, opener, name, what) {
  await opener.focus();
  for (const close of ["Escape", "Close"]) {
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name, exact: true });
    await dialog.waitFor();
    if (close === "Escape") await page.keyboard.press("Escape");
    else await dialog.getByRole("button", { name: "Close", exact: true }).press("Enter");
    await dialog.waitFor({ state: "hidden" });
    await assertFocused(page, opener, `${what} (after ${close})`);
  }
}

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;

  journey(`every dialog gives the focus back to the control that opened it, closed with Escape and with Close (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    for (const d of DIALOGS) {
      await onDialogsPage(page, open, d);
      await openAndCloseBothWays(page, d.opener(page), d.dialog, `${d.route}: the opener of "${d.dialog}"`);
    }

    // A dialog opened from inside another gives the focus back inside the first, which gives it back to the page.
    await open("/portfolio");
    const add = main(page).getByRole("button", { name: "Add wallet" });
    await add.focus();
    await page.keyboard.press("Enter");
    const addDialog = page.getByRole("dialog", { name: "Add a wallet" });
    const help = addDialog.getByRole("button", { name: "Where do I find this?" });
    await help.focus();
    await page.keyboard.press("Enter");
    await escapeFrom(page, "How to export a watch-only key");
    await assertFocused(page, help, "Where do I find this?");
    await escapeFrom(page, "Add a wallet");
    await assertFocused(page, add, "Portfolio's Add wallet");
    assert.deepEqual(await problems(), []);
  }, { skip, timeout: 300000 });

  journey(`before there is a vault, the restore dialog gives the focus back to its button (${at})`, async ({ page, open, problems }) => {
    await page.setViewportSize(size);
    await open("/");
    const restore = page.getByRole("button", { name: "Restore from an encrypted backup" });
    await openAndCloseBothWays(page, restore, "Restore an encrypted backup", "Restore from an encrypted backup");
    assert.deepEqual(await problems(), []);
  }, { skip });
}

// A select's list gives the focus back to its field as it goes, and its library's own hand-back follows a
// task later; a key that moves the focus on in between (Tab, on a busy machine) keeps its place.
journey("a select's list closed with Escape leaves the focus where it went next", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/portfolio");
  await main(page).getByRole("button", { name: "Add wallet" }).click();
  const dialog = page.getByRole("dialog", { name: "Add a wallet" });
  const [custody, risk] = [dialog.getByRole("combobox", { name: "Custody type" }), dialog.getByRole("combobox", { name: "Risk level" })];
  await custody.focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(listPlaced);
  // The focus moves on to the next field in the turn the list goes, before any task of the page's runs.
  await page.evaluate(() => {
    const next = document.querySelector("#wallet-risk");
    new MutationObserver((_, watch) => {
      if (document.querySelector('[role="listbox"]')) return;
      watch.disconnect();
      next.focus();
    }).observe(document.body, { childList: true, subtree: true });
  });
  await page.keyboard.press("Escape");
  await page.getByRole("listbox").waitFor({ state: "hidden" });
  // Timers of the same length run in the order they were set: the list's, set as it went, has run after this.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  await assertFocused(page, risk, "the Risk level field, where the focus went as the Custody type list closed,");
  // Left alone, the focus goes back to the field whose list closed.
  await page.keyboard.press("Enter");
  await page.waitForFunction(listPlaced);
  await page.keyboard.press("Escape");
  await assertFocused(page, risk, "the Risk level field, its list closed by Escape,");
  assert.deepEqual(await problems(), []);
}, { skip });
