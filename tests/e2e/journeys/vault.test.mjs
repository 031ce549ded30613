// The vault screens: set-up with its own checks, locking, a wrong passphrase shown in place, unlocking (both
// leave the focus on the page's heading), unlocking and setting up where the passphrase cannot be remembered,
// and the auto-lock reaching the page.
import { after, before } from "node:test";
import { assert, frontEndMissing, journey, PASSPHRASE, pauseClock, startHost, until } from "../lib/app.mjs";
import { assertFocused, headingFocused } from "../lib/focus.mjs";
import { bareKeyringMissing, startBareKeyring } from "../lib/keyring.mjs";

async function missingPieces() {
  const host = await startHost();
  try {
    if (await frontEndMissing(host)) return "the front end is not built";
    const status = await host.call("vault_status");
    return status.err?.endsWith("is not built yet") ? status.err : false;
  } finally {
    await host.stop();
  }
}
const skip = await missingPieces();

const toasts = (page) => page.locator("[data-variant]");
const shellShown = (page) => page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();
const boxOf = (locator) => locator.evaluate((el) => JSON.stringify(el.getBoundingClientRect()));

// The shell opened with Today's heading focused, a toast saying why the passphrase was not remembered, and
// the vault open but not remembered.
async function openedWithoutRemembering(page, host) {
  await shellShown(page);
  await headingFocused(page, "Today");
  const note = toasts(page).filter({ hasText: "Passphrase not remembered" });
  await note.waitFor();
  assert.match(
    await note.innerText(),
    /Your passphrase could not be remembered on this computer \(keychain error: there is no default keyring\)\. Pelto is unlocked/,
  );
  const status = await host.invoke("vault_status");
  assert.deepEqual([status.initialized, status.unlocked, status.keychain_remembered], [true, true, false]);
}

const keyringSkip = skip || bareKeyringMissing();
let keyring;
before(async () => {
  if (!keyringSkip) keyring = await startBareKeyring();
});
after(() => keyring?.stop());

journey("set-up checks length and confirmation before sending, then creates the vault", async ({ page, host, open, problems }) => {
  await open("/");
  await page.getByRole("heading", { name: "Create your vault" }).waitFor();
  const passphrase = page.getByLabel("Passphrase", { exact: true });
  const confirm = page.getByLabel("Confirm passphrase");
  const create = page.getByRole("button", { name: "Create vault" });

  await passphrase.fill("7 chars");
  await confirm.fill("7 chars");
  const createAt = await boxOf(create);
  await create.click();
  await page.getByRole("alert").filter({ hasText: "Use at least 8 characters." }).waitFor();
  assert.equal(await boxOf(create), createAt, "Create vault moved as the error line came");
  assert.equal((await host.invoke("vault_status")).initialized, false);

  await passphrase.fill(PASSPHRASE);
  await confirm.fill(PASSPHRASE + "!");
  await create.click();
  await page.getByRole("alert").filter({ hasText: "The two passphrases don't match." }).waitFor();
  assert.equal((await host.invoke("vault_status")).initialized, false);

  // The toggle shows the typed text and says so.
  const toggle = page.getByRole("button", { name: "Show passphrase" }).first();
  await toggle.click();
  assert.equal(await passphrase.getAttribute("type"), "text");
  assert.equal(await page.getByRole("button", { name: "Hide passphrase" }).first().getAttribute("aria-pressed"), "true");

  await confirm.fill(PASSPHRASE);
  await confirm.press("Enter");
  await toasts(page).filter({ hasText: "Vault created" }).waitFor();
  await shellShown(page);
  await headingFocused(page, "Today");
  const status = await host.invoke("vault_status");
  assert.equal(status.initialized, true);
  assert.equal(status.unlocked, true);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("lock, a wrong passphrase shown in place without a toast, then unlock", async ({ page, host, open, problems }) => {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await page.clock.install();
  await open("/");
  await shellShown(page);
  await page.getByRole("button", { name: "Lock vault", exact: true }).click();
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
  assert.equal((await host.invoke("vault_status")).unlocked, false);

  const unlock = page.getByRole("button", { name: "Unlock" });
  assert.equal(await unlock.isDisabled(), true);  // nothing typed yet
  await page.getByLabel("Passphrase", { exact: true }).fill("not the passphrase");
  await unlock.click();
  await page.getByRole("alert").filter({ hasText: "incorrect passphrase" }).waitFor();
  assert.equal(await toasts(page).count(), 0);

  // From here on, record the activity reports the page sends.
  const reports = [];
  page.on("request", (r) => {
    const m = /\/__invoke\/(vault_touch|vault_app_hidden)$/.exec(new URL(r.url()).pathname);
    if (m) reports.push(m[1] === "vault_touch" ? "touch" : `hidden:${JSON.parse(r.postData() || "{}").hidden}`);
  });
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByLabel("Passphrase", { exact: true }).press("Enter");
  await shellShown(page);
  await headingFocused(page, "Today");
  assert.equal((await host.invoke("vault_status")).unlocked, true);

  // One report as soon as the vault is open; a stream of key presses and moves adds none within 10 s. The
  // page's clock stands still meanwhile, so the presses fall within them however slowly they come.
  await until(() => reports.length > 0, "the first activity report");
  await pauseClock(page);
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press("Shift");
    await page.mouse.move(10 + i * 5, 200);
  }

  // Hiding and showing the window reports true, then false; the reports go in the order they are made, so
  // one for a press would have come before these.
  for (const state of ["hidden", "visible"]) {
    await page.evaluate((s) => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => s });
      document.dispatchEvent(new Event("visibilitychange"));
    }, state);
  }
  await until(() => reports.length >= 3, "the two visibility reports");
  assert.deepEqual(reports, ["touch", "hidden:true", "hidden:false"]);
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

// A desktop whose keyring service has no default keyring: Remember is offered, unlocking with it ticked opens
// Pelto all the same and says why the passphrase was not remembered. Enter on the ticked box unlocks, as it
// would from the passphrase field, and the error line of a wrong passphrase takes room kept for it.
journey("unlocking where the passphrase cannot be remembered opens Pelto and says why", async ({ page, host, open, problems }) => {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await host.invoke("vault_lock");
  await open("/");
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
  const field = page.getByLabel("Passphrase", { exact: true });
  const remember = page.getByRole("checkbox", { name: "Remember on this computer" });
  const unlock = page.getByRole("button", { name: "Unlock" });

  await field.fill("not the passphrase");
  const unlockAt = await boxOf(unlock);
  await field.press("Enter");
  await page.getByRole("alert").filter({ hasText: "incorrect passphrase" }).waitFor();
  assert.equal(await boxOf(unlock), unlockAt, "Unlock moved as the error line came");

  await field.fill(PASSPHRASE);
  await remember.click();
  assert.equal(await remember.getAttribute("aria-checked"), "true");
  await assertFocused(page, remember, "the Remember box");
  await page.keyboard.press("Enter");
  await openedWithoutRemembering(page, host);

  // Turning the helper on in Settings, with a wrong passphrase and then the right one, says why it cannot be:
  // each time the switch shows off again, the passphrase typed goes with its field, and the switch has the
  // focus. Locking then locks the window.
  await open("/settings");
  const helper = page.getByRole("switch", { name: "Remember helper in the OS keychain" });
  const typed = page.getByPlaceholder("Vault passphrase");
  for (const [passphrase, why] of [["not the passphrase", "that isn't the vault passphrase"], [PASSPHRASE, "there is no default keyring"]]) {
    await helper.click();
    assert.equal(await typed.inputValue(), "", "the passphrase field as the switch is turned on");
    await typed.fill(passphrase);
    await page.getByRole("button", { name: "Turn on" }).click();
    await toasts(page).filter({ hasText: "Couldn't change the keychain helper" }).filter({ hasText: why }).waitFor();
    await typed.waitFor({ state: "detached" });
    assert.equal(await helper.getAttribute("aria-checked"), "false", `the switch after "${why}"`);
    await assertFocused(page, helper, "the switch");
  }
  assert.equal((await host.invoke("vault_status")).keychain_remembered, false);
  await page.getByRole("button", { name: "Lock vault", exact: true }).click();
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
  assert.equal((await host.invoke("vault_status")).unlocked, false);
  assert.deepEqual(await problems(), []);
}, { skip: keyringSkip, hostEnv: () => keyring.env });

// The same desktop at set-up: creating the vault with Remember ticked creates and opens it all the same, and
// says why the passphrase was not remembered, as unlocking does.
journey("setting up where the passphrase cannot be remembered creates the vault, opens Pelto and says why", async ({ page, host, open, problems }) => {
  await open("/");
  await page.getByRole("heading", { name: "Create your vault" }).waitFor();
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByLabel("Confirm passphrase").fill(PASSPHRASE);
  await page.getByRole("checkbox", { name: "Remember on this computer" }).click();
  await page.getByRole("button", { name: "Create vault" }).click();
  await openedWithoutRemembering(page, host);
  await toasts(page).filter({ hasText: "Vault created" }).waitFor();
  await host.invoke("vault_lock");
  assert.equal(await host.invoke("vault_unlock", { passphrase: PASSPHRASE, remember: false }), null);
  assert.deepEqual(await problems(), []);
}, { skip: keyringSkip, hostEnv: () => keyring.env });

// The real path: the watchdog finds the vault idle for the 1-minute limit, locks it and sends
// "vault-locked"; the page drops to the unlock screen with its toast. Takes a little over a minute.
journey("the auto-lock reaches the page and shows the unlock screen", async ({ page, host, open, problems }) => {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await host.invoke("set_auto_lock", { minutes: 1 });
  await open("/");
  await shellShown(page);
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor({ timeout: 100000 });
  await toasts(page).filter({ hasText: "Pelto locked" }).waitFor();
  assert.equal((await host.invoke("vault_status")).unlocked, false);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 150000 });
