// Adding a wallet of each kind from the add-wallet dialog: the kind found as a key is typed, the refusals of
// the back end beside the fields, and a multisig vault. What the dialog keeps and forgets of pasted texts is
// in wallet_secrets, the key field lying still as it is typed in wallet_key_field, the Portfolio list and
// the Map in portfolio.
import { assert, holdCommand, journey, lineOf, pauseClock, shellMissing, unlockVault, untilEnabled } from "../lib/app.mjs";
import { assertFocused, cutOff } from "../lib/focus.mjs";
import { ADDRESS, chooseCustody, detected, KEY_A, KEY_B, openAddWallet, save, walletRow, XPUB_OF_ZPUB, ZPUB } from "../lib/wallets.mjs";

const skip = await shellMissing();
const unlocked = unlockVault;

journey("a zpub with its fingerprint and path is added and listed in Portfolio", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  await page.getByText("Add your first wallet").waitFor();
  const dialog = await openAddWallet(page, "Cold card");
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(ZPUB);
  await detected(dialog, "zpub");
  await dialog.getByLabel("Master fingerprint").fill(" 73C5DA0A ");
  await dialog.getByLabel("Derivation path").fill("m/84'/0'/0'");
  await save(page, dialog);

  await walletRow(page, "Cold card").waitFor();
  const [wallet] = await host.invoke("list_wallets");
  assert.equal(wallet.source_type, "zpub");
  assert.equal(wallet.xpub, ZPUB);
  assert.equal(wallet.master_fingerprint, "73C5DA0A");
  assert.equal(wallet.descriptor, `wpkh([73c5da0a/84'/0'/0']${XPUB_OF_ZPUB}/0/*)`);

  // The details show what is kept, all of it public.
  await walletRow(page, "Cold card").getByRole("button", { name: "Cold card" }).click();
  const details = page.getByRole("dialog", { name: "Cold card" });
  await details.getByText("zpub", { exact: true }).first().waitFor();
  await details.getByText("m/84'/0'/0'").waitFor();
  // One short label on every copy button; the accessible names tell them apart.
  const copies = details.getByRole("button", { name: /^Copy / });
  assert.deepEqual((await copies.allInnerTexts()).map((t) => t.trim()), ["Copy", "Copy", "Copy"]);
  assert.deepEqual(await copies.evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label"))), ["Copy xpub", "Copy descriptor", "Copy change descriptor"]);
  assert.deepEqual(await problems(), []);
}, { skip });

const VPUB =
  "vpub5YvMuJNjRSYon44z9QmCfdf8SqJRVNvz6m55Qy5iVjZQxDfUgtiQjnc7CC1fAbED2tAGCZRERUfvtn2DstZGU6HMns6dXXH2wujSc2wfi2x";

journey("a test network's key, typed into the key field or a cosigner's row, and a text of no known kind are named before Add, with Add disabled", async ({ page, host, open, problems }) => {
  await unlocked(host);
  const asked = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/detect_source_type")) asked.push(r.postData() ?? "");
  });
  await open("/portfolio");
  const dialog = await openAddWallet(page, "Regtest");
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").click();
  await page.keyboard.type(VPUB);
  await dialog
    .getByText("Detected: a test-network key (vpub). Pelto adds wallets of the bitcoin main network only.", { exact: true })
    .waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Add wallet" }).isDisabled(), true);
  assert.equal(await dialog.getByText("Detected: zpub").count(), 0);
  assert.equal(await dialog.getByLabel("Master fingerprint").count(), 0);
  assert.deepEqual(asked.filter((body) => body.includes("vpub")), []);

  // What Add would answer for a text the back end knows no kind for is said first.
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill("just some words");
  await dialog
    .getByText("Detected: unknown. Pelto takes a wallet's descriptor, its xpub, ypub or zpub, or one of its bitcoin addresses.", { exact: true })
    .waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Add wallet" }).isDisabled(), true);

  // A cosigner's row names its test-network key under itself; an xpub put in its place lets the vault be added.
  await chooseCustody(page, dialog, "Multisig vault");
  for (const [n, key, print] of [[1, KEY_A, "aaaaaaaa"], [2, VPUB, "bbbbbbbb"]]) {
    await dialog.getByLabel(`Cosigner ${n} xpub`).fill(key);
    await dialog.getByLabel(`Cosigner ${n} fingerprint`).fill(print);
    await dialog.getByLabel(`Cosigner ${n} derivation path`).fill("48'/0'/0'/2'");
  }
  const row = dialog.getByTestId("cosigner-row").nth(1);
  await row.getByText("Detected: a test-network key (vpub). Pelto adds wallets of the bitcoin main network only.", { exact: true }).waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Add wallet" }).isDisabled(), true);
  await dialog.getByLabel("Cosigner 2 xpub").fill(KEY_B);
  await untilEnabled(dialog.getByRole("button", { name: "Add wallet" }), "Add wallet for the main network's keys");
  assert.equal(await dialog.getByText("test-network").count(), 0);
  assert.deepEqual(await host.invoke("list_wallets"), []);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a refused wallet's error shows at once beside the fields while Add wallet keeps the focus, and its toast says it whole (1024x640, 1024x768)", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await page.clock.install();
  for (const size of [{ width: 1024, height: 640 }, { width: 1024, height: 768 }]) {
    const at = `${size.width}x${size.height}`;
    await page.setViewportSize(size);
    await open("/portfolio");
    const dialog = await openAddWallet(page, "Test key");
    const add = dialog.getByRole("button", { name: "Add wallet" });
    for (const [key, kind, message] of [
      [`wpkh(${KEY_A}/<0;1;2>/*)`, "descriptor", "this descriptor has 3 branches; Pelto takes a receive/change pair"],
      [`wpkh(${KEY_A}/0/*)#qqqqqqqq`, "descriptor", "the checksum does not match"],
    ]) {
      // While this key's answer is on its way, the kind in view is the last text's, marked busy, and Add
      // waits for the answer: Enter on it now would do nothing.
      const answer = await holdCommand(page, "detect_source_type");
      await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(key);
      await answer.held();
      await dialog.locator("p[aria-busy]", { hasText: "Detected: " }).waitFor();
      assert.equal(await add.isDisabled(), true, `Add wallet while the kind of ${key} is on its way at ${at}`);
      await answer.release();
      await detected(dialog, kind);
      await untilEnabled(add, `Add wallet for ${key}`);
      await pauseClock(page);
      await add.focus();
      await page.keyboard.press("Enter");
      const error = dialog.getByRole("alert").filter({ hasText: message });
      await error.waitFor();
      assert.equal(await error.evaluate(cutOff), "", `the error "${message}" in view at ${at}`);
      await assertFocused(page, add, `Add wallet after the refusal at ${at}`);
      // The newest toast, in front of the pile, shows its whole text.
      const toast = page.locator("li[data-variant]").last();
      await toast.filter({ hasText: message }).waitFor();
      const cut = await toast.evaluate((t) => [t, ...t.querySelectorAll("div.grid > *")].some((p) => p.scrollHeight > p.clientHeight + 1));
      assert.equal(cut, false, `the toast of "${message}" cut short at ${at}: ${await toast.innerText()}`);
      await page.clock.resume();
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    // The toasts' time runs out before the next size.
    await page.clock.runFor(4000);
    await page.locator("li[data-variant]").first().waitFor({ state: "detached" });
  }
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a multisig vault with two of three cosigner rows filled, after which Add a wallet opens at its start", async ({ page, host, open }) => {
  await unlocked(host);
  await open("/portfolio");
  const dialog = await openAddWallet(page, "Family vault");
  await chooseCustody(page, dialog, "Multisig vault");
  const add = dialog.getByRole("button", { name: "Add wallet" });
  await dialog.getByLabel("Cosigner 1 xpub").fill(KEY_A);
  await dialog.getByLabel("Cosigner 1 fingerprint").fill("aaaaaaaa");
  await dialog.getByLabel("Cosigner 1 derivation path").fill("48'/0'/0'/2'");
  await dialog.getByLabel("Cosigner 2 xpub").fill(KEY_B);
  await dialog.getByLabel("Cosigner 2 fingerprint").fill("bbbbbbbb");
  assert.equal(await add.isDisabled(), true, "a filled row without a path keeps saving off");
  await dialog.getByLabel("Cosigner 2 derivation path").fill("48'/0'/0'/2'");
  // The threshold is a whole number of the cosigners with a key, two of the three rows; anything else keeps Add
  // back and says why.
  const threshold = dialog.getByLabel("Threshold (M-of-N)");
  for (const [typed, line] of [
    ["", "Enter how many keys must sign"],
    ["1,5", "Write a whole number, e.g. 2"],
    ["3", "At most 2: 2 cosigners have a key"],
  ]) {
    await threshold.fill(typed);
    assert.deepEqual([await lineOf(threshold), await add.isDisabled()], [line, true], `threshold ${typed}`);
  }
  await threshold.fill("1");
  await dialog.getByRole("button", { name: "Add cosigner" }).click();
  await dialog.getByLabel("Risk level").click();
  await page.getByRole("option", { name: "High risk", exact: true }).click();
  await dialog.getByLabel("Threshold (M-of-N)").fill("2");
  await save(page, dialog);

  // Saved, the whole form starts again: nothing of this vault's keys waits for the next one.
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  await dialog.getByLabel("Name").waitFor();
  const shown = async () => ({
    name: await dialog.getByLabel("Name").inputValue(),
    choices: await dialog.getByRole("combobox").allInnerTexts(),
    keyField: await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").count(),
  });
  assert.deepEqual(await shown(), { name: "", choices: ["Cold storage", "Medium risk"], keyField: 1 });
  await chooseCustody(page, dialog, "Multisig vault");
  const rows = await dialog.locator("input").evaluateAll((fields) => fields.map((f) => f.value));
  assert.deepEqual(rows, ["", "2", ...[1, 2, 3].flatMap((n) => [`Cosigner ${n}`, "", "", ""])]);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });

  await walletRow(page, "Family vault").getByRole("button", { name: "Family vault" }).click();
  const details = page.getByRole("dialog", { name: "Family vault" });
  await details.getByText("2 of 2 multisig · p2wsh").waitFor();
  const [wallet] = await host.invoke("list_wallets");
  assert.match(wallet.descriptor, /^wsh\(sortedmulti\(2,\[aaaaaaaa\/48'\/0'\/0'\/2'\]xpub/);
}, { skip });

journey("an address wallet and an ETF with a balance typed with a decimal comma", async ({ page, host, open }) => {
  await unlocked(host);
  await open("/portfolio");
  let dialog = await openAddWallet(page, "Donations");
  await chooseCustody(page, dialog, "Hot wallet");
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(ADDRESS);
  await detected(dialog, "address");
  await save(page, dialog);
  await walletRow(page, "Donations").waitFor();

  dialog = await openAddWallet(page, "Fund shares");
  await chooseCustody(page, dialog, "ETF (manual)");
  assert.equal(await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").count(), 0);
  // The balance is asked for, read as typed, and refused in place when it could be read two ways.
  const balance = dialog.getByLabel("Balance (BTC)");
  const add = dialog.getByRole("button", { name: "Add wallet" });
  assert.deepEqual([await lineOf(balance), await add.isDisabled()], ["Enter the balance, e.g. 1.25", true]);
  for (const [typed, line] of [["18,000", "Write 18000 or 18"], ["0,123456789", "At most 8 decimals: 0.00000001 BTC is 1 sat"]]) {
    await balance.fill(typed);
    await dialog.getByRole("alert").filter({ hasText: line }).waitFor();
    assert.deepEqual([await balance.getAttribute("aria-invalid"), await add.isDisabled()], ["true", true], typed);
  }
  await balance.fill("0,5");
  assert.deepEqual([await lineOf(balance), await add.isDisabled()], [null, false]);
  await save(page, dialog);

  await walletRow(page, "Fund shares").getByText("0.50000000 BTC").waitFor();
  await page.getByTestId("total-holdings").filter({ hasText: "0.50000000 BTC" }).waitFor();
  const wallets = await host.invoke("list_wallets");
  assert.deepEqual(
    wallets.map((w) => [w.name, w.source_type, w.descriptor, w.manual_balance_sats]),
    [
      ["Donations", "address", ADDRESS, null],
      ["Fund shares", "manual", null, 50_000_000],
    ],
  );
  // A manual wallet has nothing to sync.
  assert.equal(await walletRow(page, "Fund shares").getByRole("button", { name: "Sync" }).count(), 0);
  assert.equal(await walletRow(page, "Donations").getByRole("button", { name: "Sync" }).count(), 1);
}, { skip });
