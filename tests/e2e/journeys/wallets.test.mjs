// Wallets: adding each kind from the add-wallet dialog, pasted secrets kept in the page, the Portfolio
// list with archiving, and the Map's tree with its search.
import { assert, heapStringsWith, journey, lineOf, pauseClock, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { assertFocused, cutOff } from "../lib/focus.mjs";
import { placesMoved, recordPlaces } from "../lib/room.mjs";

const ZPUB =
  "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const XPUB_OF_ZPUB =
  "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
const KEY_A =
  "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const KEY_B =
  "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
const ADDRESS = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

const skip = await shellMissing();
const unlocked = unlockVault;

const manual = (name, custody = "exchange", sats = 100_000_000) => ({
  input: { name, custody_type: custody, risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: sats },
});

// Opens the add-wallet dialog from Portfolio (its empty state or its header) and names the wallet.
async function openAddWallet(page, name) {
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Add a wallet" });
  await dialog.getByLabel("Name").fill(name);
  return dialog;
}

async function chooseCustody(page, dialog, label) {
  await dialog.getByRole("combobox", { name: "Custody type" }).click();
  await page.getByRole("option", { name: label, exact: true }).click();
}

async function save(page, dialog) {
  await dialog.getByRole("button", { name: "Add wallet" }).click();
  await page.getByText("Wallet saved", { exact: true }).first().waitFor();
  await dialog.waitFor({ state: "hidden" });
}

const walletRow = (page, name) => page.getByTestId("wallet-row").filter({ hasText: name });

journey("a zpub with its fingerprint and path is added and listed in Portfolio", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  await page.getByText("Add your first wallet").waitFor();
  const dialog = await openAddWallet(page, "Cold card");
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(ZPUB);
  await dialog.getByText("Detected: zpub").waitFor();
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

journey("a pasted seed phrase is refused in the page, never sent, and forgotten as the dialog closes; the import help links to more", async ({ page, host, open }) => {
  await unlocked(host);
  const sent = [];
  page.on("request", (r) => {
    if (r.url().includes("/__invoke/")) sent.push(r.postData() ?? "");
  });
  await open("/portfolio");
  const dialog = await openAddWallet(page, "Oops");
  // A refused save leaves its error until the next input, which here brings the seed warning alone.
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(`wpkh(${KEY_A}/0/*)#qqqqqqqq`);
  await dialog.getByText("Detected: descriptor", { exact: true }).waitFor();
  await dialog.getByRole("button", { name: "Add wallet" }).click();
  await dialog.getByRole("alert").filter({ hasText: "the checksum does not match" }).waitFor();
  await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(SEED);
  await dialog.getByRole("alert").filter({ hasText: "This looks like a seed phrase." }).waitFor();
  assert.equal(await dialog.getByRole("alert").count(), 1);
  assert.equal(await dialog.getByText("Detected:").count(), 0);
  assert.equal(await dialog.getByRole("button", { name: "Add wallet" }).isDisabled(), true);
  assert.equal(sent.filter((body) => body.includes("abandon")).length, 0);
  assert.deepEqual(await host.invoke("list_wallets"), []);

  // Closed, the dialog keeps its name for the next time but forgets the phrase: the field opens empty, and
  // no string left in the page holds any of it.
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  await dialog.getByLabel("Name").waitFor();
  assert.deepEqual(
    [await dialog.getByLabel("Name").inputValue(), await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").inputValue()],
    ["Oops", ""],
  );
  assert.deepEqual(await heapStringsWith(page, "abandon abandon"), []);

  // The import help explains where the public key is, and links to more.
  await dialog.getByRole("button", { name: "Where do I find this?" }).click();
  const help = page.getByRole("dialog", { name: "How to export a watch-only key" });
  await help.getByRole("tab", { name: "Electrum" }).click();
  await help.getByText("Master Public Key").waitFor();
  await help.getByRole("button", { name: /^More help at / }).click();
  await until(async () => (await host.links()).length > 0, "the help link");
  assert.deepEqual(await host.links(), ["https://pelto.app/help/import"]);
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
  await until(() => dialog.getByRole("button", { name: "Add wallet" }).isEnabled(), "Add wallet enabled for the main network's keys");
  assert.equal(await dialog.getByText("test-network").count(), 0);
  assert.deepEqual(await host.invoke("list_wallets"), []);
  assert.deepEqual(await problems(), []);
}, { skip });

const CWIF = "L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ";
const XPRV =
  "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
const KEY_FIELD = "Descriptor, xpub/ypub/zpub, or address";

journey("a secret in any field of Add a wallet is refused before Add, and nothing of it is left in the page once the dialog closes, though edited after its warning", async ({ page, host, open, problems }) => {
  await unlocked(host);
  const sent = [];
  page.on("request", (r) => {
    if (/\/__invoke\/add_/.test(r.url())) sent.push(r.postData() ?? "");
  });
  await open("/portfolio");
  let dialog;
  const field = (label) => dialog.getByLabel(label, { exact: true });
  const multisig = async () => {
    await chooseCustody(page, dialog, "Multisig vault");
    for (const [n, key, print] of [[1, KEY_A, "aaaaaaaa"], [2, KEY_B, "bbbbbbbb"]]) {
      await field(`Cosigner ${n} xpub`).fill(key);
      await field(`Cosigner ${n} fingerprint`).fill(print);
      await field(`Cosigner ${n} derivation path`).fill("48'/0'/0'/2'");
    }
  };
  // What is typed where, a part of it to look for in the page, the warning, and the field as it opens again.
  const routes = [
    ["a private key in a descriptor", async () => field(KEY_FIELD).fill(`wpkh(${CWIF})`), CWIF.slice(8, 40),
      "This looks like a single private key", [KEY_FIELD, ""]],
    ["a seed phrase in Derivation path beside a valid xpub", async () => {
      await field(KEY_FIELD).fill(ZPUB);
      await dialog.getByText("Detected: zpub").waitFor();
      await field("Master fingerprint").fill("73c5da0a");
      await field("Derivation path").fill(SEED);
    }, "abandon abandon", "This looks like a seed phrase", ["Derivation path", ""]],
    ["a cosigner's extended private key", async () => {
      await multisig();
      await field("Cosigner 1 xpub").fill(XPRV);
    }, XPRV.slice(8, 40), "This is an extended private key", ["Cosigner 1 xpub", ""]],
    ["a seed phrase as a cosigner's label", async () => {
      await multisig();
      await field("Cosigner 1 label").fill(SEED);
    }, "abandon abandon", "This looks like a seed phrase", ["Cosigner 1 label", "Cosigner 1"]],
  ];
  for (const [what, type, needle, warning, [label, reopened]] of routes) {
    await page.getByRole("button", { name: "Add wallet" }).first().click();
    dialog = page.getByRole("dialog", { name: "Add a wallet" });
    await field("Name").fill("Oops");
    if (!what.includes("cosigner")) await chooseCustody(page, dialog, "Cold storage");
    await type();
    await dialog.getByRole("alert").filter({ hasText: warning }).waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Add wallet" }).isDisabled(), true, `Add wallet with ${what}`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    await page.getByRole("button", { name: "Add wallet" }).first().click();
    assert.equal(await field(label).inputValue(), reopened, `${label} reopened after ${what}`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
  }

  // Twelve words pasted, then five Backspaces: the warning goes and the kind of the eleven words left shows,
  // but the field was refused, and it is forgotten all the same.
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  await chooseCustody(page, dialog, "Cold storage");
  await field(KEY_FIELD).fill(SEED);
  await dialog.getByRole("alert").filter({ hasText: "This looks like a seed phrase" }).waitFor();
  await field(KEY_FIELD).press("End");
  for (let i = 0; i < 5; i++) await field(KEY_FIELD).press("Backspace");
  await dialog.getByText("Detected: unknown").waitFor();
  assert.equal(await dialog.getByRole("alert").count(), 0);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  assert.equal(await field(KEY_FIELD).inputValue(), "");
  // One look at the heap for every route: what a route leaves stays there.
  assert.deepEqual(await heapStringsWith(page, ...routes.map((r) => r[2])), []);

  assert.deepEqual(sent, []);
  assert.deepEqual(await host.invoke("list_wallets"), []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });

journey("a reopened dialog keeps its texts, and the kept key is selected as it takes the focus by Tab, Shift+Tab or click, so typing replaces it", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  let dialog = await openAddWallet(page, "Second try");
  const source = () => dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address");
  await source().fill(ADDRESS);
  await dialog.getByText("Detected: address").waitFor();
  const ways = [["Tab", ADDRESS, "not a key"], ["Shift+Tab", "not a key", "still not a key"], ["click", "still not a key", ZPUB]];
  for (const [how, kept, typed] of ways) {
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    await page.getByRole("button", { name: "Add wallet" }).first().click();
    dialog = page.getByRole("dialog", { name: "Add a wallet" });
    assert.equal(await dialog.getByLabel("Name").inputValue(), "Second try");
    if (how === "click") await source().click();
    for (let i = 0; i < 5 && how !== "click" && !(await source().evaluate((f) => f === document.activeElement)); i++) {
      await page.keyboard.press("Tab");
    }
    if (how === "Shift+Tab") {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Shift+Tab");
    }
    // The whole kept text is selected, and stays as it was.
    assert.deepEqual(
      await source().evaluate((f) => [f === document.activeElement, f.value.slice(f.selectionStart, f.selectionEnd)]),
      [true, kept],
      `the kept text as the field takes the focus by ${how}`,
    );
    await page.keyboard.type(typed);
    assert.equal(await source().inputValue(), typed, `what was typed after ${how}`);
  }
  await dialog.getByText("Detected: zpub").waitFor();
  await save(page, dialog);
  const [wallet] = await host.invoke("list_wallets");
  assert.deepEqual([wallet.name, wallet.xpub], ["Second try", ZPUB]);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("every kept key field of a reopened dialog is selected whole by a click, so typing replaces it", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  let dialog = await openAddWallet(page, "Kept keys");
  const kept = [
    ["Descriptor, xpub/ypub/zpub, or address", ZPUB],
    ["Master fingerprint", "73c5da0a"],
    ["Derivation path", "84'/0'/0'"],
    ["Cosigner 1 xpub", KEY_A],
    ["Cosigner 1 fingerprint", "aaaaaaaa"],
    ["Cosigner 1 derivation path", "48'/0'/0'/2'"],
  ];
  const field = (label) => dialog.getByLabel(label, { exact: true });
  await field(kept[0][0]).fill(ZPUB);
  await dialog.getByText("Detected: zpub").waitFor();
  for (const [label, text] of kept.slice(1, 3)) await field(label).fill(text);
  await chooseCustody(page, dialog, "Multisig vault");
  for (const [label, text] of kept.slice(3)) await field(label).fill(text);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });

  await page.getByRole("button", { name: "Add wallet" }).first().click();
  dialog = page.getByRole("dialog", { name: "Add a wallet" });
  const clicked = async (label) => {
    await field(label).click();
    return field(label).evaluate((f) => [f === document.activeElement, f.value.slice(f.selectionStart, f.selectionEnd)]);
  };
  for (const [label, text] of kept.slice(3)) assert.deepEqual(await clicked(label), [true, text], `${label} after a click`);
  await page.keyboard.type("48'/0'/1'/2'");
  assert.equal(await field("Cosigner 1 derivation path").inputValue(), "48'/0'/1'/2'", "what was typed after the click");
  await chooseCustody(page, dialog, "Cold storage");
  for (const [label, text] of kept.slice(0, 3)) assert.deepEqual(await clicked(label), [true, text], `${label} after a click`);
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
      await dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(key);
      await dialog.getByText(`Detected: ${kind}`, { exact: true }).waitFor();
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

// The lines that go with a key's kind (the kind found, the key's origin) stay while each key's answer is on
// its way, come as the key is recognised and go as it is deleted, and a long text's field grows to its ten
// lines; the field being typed in lies in the same place in every frame, key by key, in a dialog with room
// to spare below it (1440x900), in one that opens high enough for the key's lines (1024x768, and 1024x743
// as the real window's page at that screen size) and in one that takes the window's height (1024x640).
const twoFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// Ten lines of the key field and more, a little longer than any key the dialog grows for by name.
const LONG_TEXT = `wsh(sortedmulti(2,${[KEY_A, KEY_B, KEY_A, KEY_B].map((k, i) => `[0000000${i}/48'/0'/0'/2']${k}/0/*`).join(",")}))`;
journey("the key field lies still in every frame while a key or a long text is typed into it and deleted (1440x900, 1024x768, 1024x743, 1024x640)", async ({ page, host, open, problems }) => {
  await unlocked(host);
  await open("/portfolio");
  for (const [width, height] of [[1440, 900], [1024, 768], [1024, 743], [1024, 640]]) {
    const at = `${width}x${height}`;
    await page.setViewportSize({ width, height });
    const dialog = await openAddWallet(page, "Typed");
    const origin = dialog.getByLabel("Derivation path");
    const field = dialog.getByLabel("Descriptor, xpub/ypub/zpub, or address");
    await field.focus();
    await page.evaluate(twoFrames);
    await page.evaluate(recordPlaces, "#wallet-source");
    // A key a little over a frame after the last, as a quick typist's.
    await page.keyboard.type(KEY_A, { delay: 20 });
    await dialog.locator("p:not([aria-busy])", { hasText: "Detected: xpub" }).waitFor();
    await origin.waitFor();
    for (let left = 8; left > 0; --left) await page.keyboard.press("Backspace", { delay: 20 });
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await origin.waitFor({ state: "detached" });
    await page.keyboard.type(LONG_TEXT);
    await dialog.locator("p:not([aria-busy])", { hasText: "Detected: " }).waitFor();
    assert.equal(await field.getAttribute("rows"), "10", `the long text's lines at ${at}`);
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Backspace");
    await dialog.getByText("Detected: ").waitFor({ state: "detached" });
    // The frame after the last change, recorded.
    await page.evaluate(twoFrames);
    assert.deepEqual(await page.evaluate(placesMoved, true), [], `the key field moved at ${at}`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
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
  // The threshold is a whole number of the cosigners; anything else keeps Add back and says why.
  const threshold = dialog.getByLabel("Threshold (M-of-N)");
  for (const [typed, line] of [["", "Enter how many keys must sign"], ["1,5", "Write a whole number, e.g. 2"], ["4", "At most 3"]]) {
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
  await dialog.getByText("Detected: address").waitFor();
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

journey("archiving hides a wallet until archived wallets are shown", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Exchange A"));
  await host.invoke("add_wallet", manual("Exchange B", "exchange", 25_000_000));
  await open("/portfolio");
  await walletRow(page, "Exchange B").getByRole("button", { name: "Archive" }).click();
  await page.getByRole("dialog", { name: "Archive “Exchange B”?" }).getByRole("button", { name: "Archive" }).click();
  await walletRow(page, "Exchange B").waitFor({ state: "detached" });
  await page.getByTestId("total-holdings").filter({ hasText: "1.00000000 BTC" }).waitFor();

  await page.getByRole("switch", { name: "Show archived" }).click();
  const row = walletRow(page, "Exchange B");
  await row.getByText("archived", { exact: true }).waitFor();
  await row.getByText("0.25000000 BTC").waitFor();
  await row.getByRole("button", { name: "Unarchive" }).click();
  await page.getByRole("dialog", { name: "Unarchive “Exchange B”?" }).getByRole("button", { name: "Unarchive" }).click();
  await row.getByText("archived", { exact: true }).waitFor({ state: "detached" });
  assert.equal((await host.invoke("list_wallets")).length, 2);
}, { skip });

journey("the Map groups wallets by custody type and its search hides the rest", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Broker", "exchange", 10_000_000));
  await host.invoke("add_wallet", manual("Pension", "retirement", 20_000_000));
  await host.invoke("add_wallet", {
    input: { name: "Spending", custody_type: "hot_wallet", risk_level: "high", source_type: "address", network: "bitcoin", descriptor: ADDRESS },
  });
  await open("/asset-map");
  const nodes = page.getByTestId("map-node");
  await nodes.filter({ hasText: "Pension" }).waitFor();
  const labels = async () => (await nodes.allInnerTexts()).map((t) => t.split("\n")[0].trim());
  assert.deepEqual(await labels(), [
    "Bitcoin", "Exchange", "Broker", "Retirement account", "Pension", "Hot wallet", "Spending",
  ]);
  await nodes.filter({ hasText: "Bitcoin" }).getByText("0.3000 BTC").waitFor();

  await page.getByPlaceholder("Search wallets, UTXOs, addresses…").fill("pens");
  await nodes.filter({ hasText: "Broker" }).waitFor({ state: "detached" });
  assert.deepEqual(await labels(), ["Bitcoin", "Retirement account", "Pension"]);

  // A search that matches nothing says so.
  const search = page.getByPlaceholder("Search wallets, UTXOs, addresses…");
  await search.fill("no such wallet");
  await page.getByTestId("map-no-match").waitFor();
  assert.equal(await nodes.count(), 0);
  await search.fill("pens");

  await nodes.filter({ hasText: "Pension" }).click();
  const detail = page.getByTestId("map-detail");
  await detail.getByText("Wallet", { exact: true }).waitFor();
  await detail.getByText("not on file").waitFor();
  await detail.getByText("Master fingerprint", { exact: true }).waitFor();
  await detail.getByRole("button", { name: "Archive" }).waitFor();
}, { skip });

journey("at the smallest window every amount stays on one line and the wallet table fits", async ({ page, host, open }) => {
  await unlocked(host);
  await host.invoke("add_wallet", manual("Long-term savings held with the family trust", "retirement", 2_099_999_999_999_999));
  await host.invoke("add_wallet", manual("Broker", "exchange", 123_456_789_012));
  await host.invoke("add_wallet", manual("Pocket", "hot_wallet", 1));
  for (const [width, height] of [[1024, 768], [1280, 800]]) {
    await page.setViewportSize({ width, height });
    await open("/portfolio");
    await walletRow(page, "Pocket").waitFor();
    const layout = await page.evaluate(() => {
      // The most lines any one text inside the element is laid out on.
      const lines = (el) => {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        let most = 0;
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
          if (text.textContent.trim() === "") continue;
          const range = document.createRange();
          range.selectNodeContents(text);
          most = Math.max(most, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size);
        }
        return most;
      };
      const rows = [...document.querySelectorAll("[data-testid=wallet-row]")];
      const wrapped = rows.flatMap((row) =>
        [...row.querySelectorAll("td")]
          .slice(1) // the name may wrap
          .filter((td) => td.offsetParent !== null && td.innerText.trim() !== "" && lines(td) > 1)
          .map((td) => td.innerText),
      );
      const headers = [...document.querySelectorAll("th")].filter((th) => th.offsetParent !== null && lines(th) > 1);
      const scroller = rows[0].closest("table").parentElement;
      return { wrapped, headers: headers.length, overflow: scroller.scrollWidth - scroller.clientWidth };
    });
    assert.deepEqual(layout.wrapped, [], `wrapped cells at ${width}x${height}`);
    assert.equal(layout.headers, 0, `wrapped headings at ${width}x${height}`);
    assert.ok(layout.overflow <= 0, `the table is ${layout.overflow}px wider than its card at ${width}x${height}`);
  }
  await walletRow(page, "Long-term savings").getByText("20999999.99999999 BTC").waitFor();
}, { skip });

// The fiat value follows the bitcoin amounts' grouping whatever the locale the page runs in: not German
// points, nor Indian groups of two (the real window's run checks a process started under LANG=C.UTF-8).
for (const locale of ["de-DE", "en-IN"]) {
  journey(`fiat values are grouped like bitcoin amounts in the ${locale} locale`, async ({ page, host, open, problems }) => {
    await unlocked(host);
    await host.invoke("add_wallet", manual("Jar", "exchange", 348_984_900));
    await host.invoke("set_preference", { key: "fiat_price_per_btc", value: "1000000" });
    await open("/portfolio");
    await page.getByTestId("total-holdings").filter({ hasText: "3.48984900 BTC" }).waitFor();
    await page.getByText("$3,489,849", { exact: true }).waitFor();
    await open("/");
    await page.getByTestId("net-holdings").waitFor();
    await page.getByText("$3,489,849", { exact: true }).waitFor();
    assert.deepEqual(await problems(), []);
  }, { skip, locale });
}
