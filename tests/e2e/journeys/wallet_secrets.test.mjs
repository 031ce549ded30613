// What the add-wallet dialog keeps and forgets: a pasted secret in any field is refused in the page, never
// sent, and forgotten as the dialog closes; other texts are kept as a draft, each selected whole as its field
// takes the focus again.
import { assert, heapStringsWith, journey, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { ADDRESS, chooseCustody, detected, KEY_A, KEY_B, openAddWallet, save, SEED, ZPUB } from "../lib/wallets.mjs";

const skip = await shellMissing();
const unlocked = unlockVault;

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
  await detected(dialog, "descriptor");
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
      await detected(dialog, "zpub");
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
  await detected(dialog, "unknown");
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
  await detected(dialog, "address");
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
  await detected(dialog, "zpub");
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
  await detected(dialog, "zpub");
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
