// Every free text the page stores, from a wallet's name to an address list's, warns about a pasted secret
// before anything is sent, with its button disabled, and forgets it once its dialog closes (or the page is
// left); ordinary text passes. Twelve ordinary words pass where the back end screens the user's own words
// (a name, a note, the letter, a node's label), and are warned about as a phrase beside keys.
import { assert, heapStringsWith, journey, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("receive", { skip });

const ZPUB =
  "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const KEY_A =
  "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const KEY_B =
  "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
const CWIF = "L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ";
const XPRV =
  "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";

// What is pasted, the part of it looked for in requests, the stored rows and the heap, and its warning.
const SEED_24 =
  "void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing screen patrol group space point ten exist slush involve unfold";
const SECRETS = {
  seed: ["legal winner thank year wave sausage worth useful legal winner thank yellow", "thank year wave sausage", "This looks like a seed phrase"],
  // Longer than the receive label's and a list name's limit: pasted whole all the same, and warned about.
  seed24: [SEED_24, "suffer camp survey warrior", "This looks like a seed phrase"],
  xprv: [XPRV, XPRV.slice(8, 40), "This is an extended private key"],
  wif: [`key: ${CWIF}`, CWIF.slice(8, 40), "This looks like a single private key"],
};
const ANY_WARNING = new RegExp(Object.values(SECRETS).map(([, , warning]) => warning).join("|"));
const ORDINARY = ["my savings 2024", "phone 555 0100, evenings", "paid from 4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b:0"];
const TWELVE_WORDS = "Call Anna first then open the safe with the blue folder inside";
const NOTE = "note";
const KEY = "key";

// Pastes `text` over all the field holds, through the clipboard with Ctrl+V, as a user does.
async function paste(page, field, text) {
  await field.focus();
  await page.keyboard.press("Control+A");
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.press("Control+V");
}

const dialog = (name) => (page) => page.getByRole("dialog", { name });
const addWallet = async (page) => page.getByRole("button", { name: "Add wallet" }).first().click();
async function keyEntry(page, scope) {
  await scope.getByLabel("Name", { exact: true }).fill("Vault");
  await scope.getByLabel("Descriptor, xpub/ypub/zpub, or address").fill(ZPUB);
  await scope.getByText("Detected: zpub").waitFor();
}
async function multisig(page, scope) {
  await scope.getByLabel("Name", { exact: true }).fill("Vault");
  await scope.getByRole("combobox", { name: "Custody type" }).click();
  await page.getByRole("option", { name: "Multisig vault", exact: true }).click();
  for (const [n, key, print] of [[1, KEY_A, "aaaaaaaa"], [2, KEY_B, "bbbbbbbb"]]) {
    await scope.getByLabel(`Cosigner ${n} xpub`).fill(key);
    await scope.getByLabel(`Cosigner ${n} fingerprint`).fill(print);
    await scope.getByLabel(`Cosigner ${n} derivation path`).fill("48'/0'/0'/2'");
  }
}
const wallet = { route: "/portfolio", show: addWallet, scope: dialog("Add a wallet"), button: "Add wallet" };
const contact = {
  route: "/inheritance",
  show: (page) => page.getByRole("button", { name: "Add", exact: true }).click(),
  scope: dialog("Add recovery contact"),
  button: "Add contact",
};
const nameContact = (page, scope) => scope.getByLabel("Name", { exact: true }).fill("Ann");
// A field on a page, not in a dialog: it is forgotten as the page is left for another.
const onPage = (page) => page.locator("main");
const leave = (page) => page.getByRole("link", { name: "Today" }).click();
const receive = { route: "/receive", show: (page) => page.getByRole("link", { name: "Receive" }).click(), scope: onPage, close: leave };
const savedTab = async (page) => {
  await receive.show(page);
  await page.getByRole("tab", { name: "Saved addresses" }).click();
};
const listSettings = (page) => page.getByRole("button", { name: "Settings", exact: true }).click();
const plan = {
  route: "/inheritance",
  show: (page) => page.getByRole("link", { name: "Inheritance", exact: true }).click(),
  scope: onPage,
  close: leave,
};

// Where each field is: the page, how its dialog opens (and is made ready to save but for the field), the
// field, the button it keeps disabled, the secret pasted into it, and the back end's screen of it (the user's
// own words, or a field beside keys).
const FIELDS = [
  ["Add a wallet's name, with a key", { ...wallet, ready: keyEntry, field: "Name", secret: "seed", screen: NOTE }],
  ["a multisig vault's name", { ...wallet, ready: multisig, field: "Name", secret: "xprv", screen: NOTE }],
  ["a cosigner's label", { ...wallet, ready: multisig, field: "Cosigner 1 label", secret: "wif", screen: KEY }],
  ["a coin's basis note", {
    route: "/utxos",
    show: (page) => page.getByTestId("coin-row").first().getByRole("button", { name: "Basis" }).click(),
    scope: dialog("Cost basis"),
    field: "Note (optional)",
    button: "Save",
    secret: "seed",
    screen: NOTE,
  }],
  ["a new node connection's label", {
    route: "/node",
    show: (page) => page.getByRole("button", { name: "Add connection" }).click(),
    scope: dialog("Add node connection"),
    field: "Label",
    button: "Save",
    secret: "wif",
    screen: NOTE,
  }],
  ["a node connection's label, edited", {
    route: "/node",
    show: (page) => page.getByRole("button", { name: /^Edit connection / }).first().click(),
    scope: dialog("Edit connection"),
    field: "Label",
    button: "Save",
    secret: "seed",
    screen: NOTE,
  }],
  ["a recovery contact's name", { ...contact, field: "Name", secret: "xprv", screen: KEY }],
  ["a recovery contact's relationship", { ...contact, ready: nameContact, field: "Relationship", secret: "seed", screen: KEY }],
  ["a recovery contact's method", { ...contact, ready: nameContact, field: "Contact method", secret: "wif", screen: KEY }],
  ["the family letter", { ...plan, field: "Letter", button: "Save instructions", secret: "wif", screen: NOTE }],
  ["a wallet's note for an heir", { ...plan, field: "Note for this wallet (encrypted)", button: "Save note", secret: "seed", screen: NOTE }],
  ["the review reminder's note", { ...plan, field: "Note (encrypted)", button: "Save reminder", secret: "xprv", screen: NOTE }],
  ["a hardware wallet's model", {
    route: "/security",
    show: (page) => page.getByRole("link", { name: "Security", exact: true }).click(),
    scope: onPage,
    close: leave,
    field: "Hardware wallet model",
    button: "Save",
    secret: "wif",
    screen: NOTE,
  }],
  ["the explorer's address", {
    route: "/settings",
    show: (page) => page.getByRole("link", { name: "Settings", exact: true }).click(),
    scope: onPage,
    close: leave,
    field: "Base URL",
    button: "Save explorer settings",
    secret: "seed",
    screen: KEY,
  }],
  ["a receive label", { ...receive, field: "Label (optional)", button: "New address", secret: "seed24", screen: KEY }],
  ["a new address list's name", { ...receive, show: savedTab, field: "New list", button: "Create", secret: "seed", screen: KEY }],
  ["an address list's name, in its settings", {
    ...receive,
    show: async (page) => {
      await savedTab(page);
      await listSettings(page);
    },
    field: "Name",
    button: "Save",
    secret: "seed24",
    screen: KEY,
    // A list's name holds 60 characters at most: the longest ordinary text would be refused as too long.
    ordinary: ORDINARY[1],
    // The settings close as they opened, and the page is left.
    close: async (page) => {
      await listSettings(page);
      await leave(page);
    },
  }],
];

// A synced wallet to give out addresses from and one address list, "Cake"; the clipboard granted. Answers the
// wallet's id and the requests that carry one of `needles`, as they are made.
async function setUp(page, host, context, needles) {
  await unlockVault(host);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  const { id: walletId } = await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Savings");
  await host.invoke("sync_wallet", { id: walletId });
  await host.invoke("create_address_list", { name: "Cake" });
  const sent = [];
  page.on("request", (r) => {
    const body = r.postData() ?? "";
    if (r.url().includes("/__invoke/") && needles.some((n) => body.includes(n))) sent.push(r.url());
  });
  return { walletId, sent };
}

journey("a secret pasted into any stored text is warned about with its button disabled, never sent, and forgotten; ordinary text passes", async ({ page, host, context, open, problems }) => {
  const needles = Object.values(SECRETS).map(([, needle]) => needle);
  const { walletId, sent } = await setUp(page, host, context, needles);

  for (const [i, [what, f]] of FIELDS.entries()) {
    const [secret, needle, warning] = SECRETS[f.secret];
    await open(f.route);
    await f.show(page);
    const scope = f.scope(page);
    await f.ready?.(page, scope);
    const field = scope.getByLabel(f.field, { exact: true });
    const button = scope.getByRole("button", { name: f.button, exact: true });
    const warned = scope.getByRole("alert").filter({ hasText: warning });

    await field.fill(f.ordinary ?? ORDINARY[i % ORDINARY.length]);
    await until(() => button.isEnabled(), `${f.button} enabled for ordinary text in ${what}`);
    assert.equal(await scope.getByRole("alert").filter({ hasText: ANY_WARNING }).count(), 0, `no warning for ordinary text in ${what}`);
    // The page screens the field as the back end does.
    await field.fill(TWELVE_WORDS);
    if (f.screen === NOTE) {
      await until(() => button.isEnabled(), `${f.button} enabled for twelve ordinary words in ${what}`);
      assert.equal(await scope.getByRole("alert").filter({ hasText: ANY_WARNING }).count(), 0, `no warning for twelve ordinary words in ${what}`);
    } else {
      await scope.getByRole("alert").filter({ hasText: SECRETS.seed[2] }).waitFor();
      assert.equal(await button.isDisabled(), true, `${f.button} with twelve ordinary words in ${what}`);
    }
    await paste(page, field, secret);
    await warned.waitFor();
    assert.equal(await button.isDisabled(), true, `${f.button} with a secret in ${what}`);

    const close = f.close ?? ((p) => p.keyboard.press("Escape"));
    await close(page);
    await warned.waitFor({ state: "detached" });
    assert.deepEqual(await heapStringsWith(page, needle), [], `what is left of the secret in ${what}`);
    await f.show(page);
    assert.equal((await field.inputValue()).includes(needle), false, `${what} reopened`);
    await close(page);
    await field.waitFor({ state: "detached" });
  }

  assert.deepEqual(sent, []);
  const stored = JSON.stringify([
    await host.invoke("list_wallets", { includeArchived: true }),
    await host.invoke("list_node_configs"),
    await host.invoke("get_inheritance_config"),
    await host.invoke("list_address_lists"),
    await host.invoke("list_utxos"),
    await host.invoke("get_inheritance_instructions", {}),
    await host.invoke("get_inheritance_instructions", { walletId }),
    await host.invoke("get_review_reminder"),
    await host.invoke("receive_overview", { walletId }),
  ]);
  assert.deepEqual(needles.filter((n) => stored.includes(n)), []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });

// Twenty-four words of eight letters: cut where a label (100 characters) or a list's name (60) ends, no phrase
// is left (eleven words and a letter, six words and a part), so a field that cut what it is given would take
// the cut part without a word.
const LONG_WORDS =
  "struggle mushroom mosquito cupboard kangaroo surprise daughter broccoli remember question distance purchase " +
  "electric marriage tomorrow midnight business increase surround original material envelope scissors document";
const LONG_TEXT =
  "Invoice 2041 for the garden work at the summer house, paid in two parts: the first in May, the rest in June";
// Each field with a limit, its button, the element right below its line, and the line that says a text is over.
const LIMITED = [
  ["a receive label", {
    show: receive.show,
    field: "Label (optional)",
    button: "New address",
    below: (page) => page.getByLabel("Amount in sats (optional)"),
    tooLong: "Keep the label under 100 characters.",
  }],
  ["a new address list's name", {
    show: savedTab,
    field: "New list",
    button: "Create",
    below: (page) => page.locator("div[aria-label='Cake']"),
    tooLong: "Give the list a name of 1 to 60 characters.",
  }],
  ["an address list's name, in its settings", {
    show: async (page) => {
      await savedTab(page);
      await listSettings(page);
    },
    field: "Name",
    button: "Save",
    below: (page) => page.getByRole("button", { name: "Delete list" }),
    tooLong: "Give the list a name of 1 to 60 characters.",
  }],
];

journey("no field cuts what it is given: a text over its limit, typed or pasted, stays whole, is said to be too long in place and its button disabled; a long phrase is warned about whole", async ({ page, host, context, open, problems }) => {
  const { sent } = await setUp(page, host, context, ["mosquito", "garden work"]);
  const top = (locator) => locator.evaluate((el) => el.getBoundingClientRect().top);
  for (const [what, f] of LIMITED) {
    await open("/receive");
    await f.show(page);
    const scope = page.locator("main");
    const field = scope.getByLabel(f.field, { exact: true });
    const button = scope.getByRole("button", { name: f.button, exact: true });
    const line = scope.getByRole("alert").filter({ hasText: f.tooLong });
    await field.fill("Cake");
    await until(() => button.isEnabled(), `${f.button} enabled for a short text in ${what}`);
    const below = await top(f.below(page));

    // Typed key by key, by Ctrl+V, the text is kept whole; its line comes in the room kept for it.
    for (const [how, text, warning] of [
      ["typed", LONG_TEXT, line],
      ["typed", LONG_WORDS, scope.getByRole("alert").filter({ hasText: "This looks like a seed phrase" })],
      ["pasted", LONG_TEXT, line],
      ["pasted", LONG_WORDS, scope.getByRole("alert").filter({ hasText: "This looks like a seed phrase" })],
    ]) {
      if (how === "pasted") await paste(page, field, text);
      else {
        await field.focus();
        await page.keyboard.press("Control+A");
        await page.keyboard.type(text);
      }
      await warning.waitFor();
      assert.equal(await field.inputValue(), text, `${what}, ${how}`);
      assert.equal(await button.isDisabled(), true, `${f.button} with a long text ${how} in ${what}`);
      if (text === LONG_TEXT) assert.equal(await top(f.below(page)), below, `what lies below ${what} as it is said too long`);
    }
    await field.fill("");
    await line.waitFor({ state: "detached" });
  }
  assert.deepEqual(sent, []);
  assert.deepEqual((await host.invoke("list_address_lists")).map((l) => l.name), ["Cake"]);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });
