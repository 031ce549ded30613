// What the secret-fields journeys share: the secrets pasted and the ordinary texts, the way to each kind of
// field, the data they start from and the walk each field is given.
import { assert, heapStringsWith, unlockVault, until } from "./app.mjs";
import { addFixtureWallet } from "./electrum.mjs";
import { controlPlaces } from "./room.mjs";

// What is pasted, the part of it looked for in requests, the stored rows and the heap, and its warning.
const SEED_24 =
  "void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing screen patrol group space point ten exist slush involve unfold";
const CWIF = "L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ";
const XPRV =
  "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
export const SECRETS = {
  seed: ["legal winner thank year wave sausage worth useful legal winner thank yellow", "thank year wave sausage", "This looks like a seed phrase"],
  // Longer than the receive label's and a list name's limit: pasted whole all the same, and warned about.
  seed24: [SEED_24, "suffer camp survey warrior", "This looks like a seed phrase"],
  xprv: [XPRV, XPRV.slice(8, 40), "This is an extended private key"],
  wif: [`key: ${CWIF}`, CWIF.slice(8, 40), "This looks like a single private key"],
};
const ANY_WARNING = new RegExp(Object.values(SECRETS).map(([, , warning]) => warning).join("|"));
export const ORDINARY = ["my savings 2024", "phone 555 0100, evenings", "paid from 4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b:0"];
const TWELVE_WORDS = "Call Anna first then open the safe with the blue folder inside";
// The back end's screen of a field: the user's own words, or a field beside keys.
export const NOTE = "note";
export const KEY = "key";

// Pastes `text` over all the field holds, through the clipboard with Ctrl+V, as a user does.
export async function paste(page, field, text) {
  await field.focus();
  await page.keyboard.press("Control+A");
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.press("Control+V");
}

export const dialog = (name) => (page) => page.getByRole("dialog", { name });
// A field on a page, not in a dialog: it is forgotten as the page is left for another.
export const onPage = (page) => page.locator("main");
export const leave = (page) => page.getByRole("link", { name: "Today" }).click();
export const receive = { route: "/receive", show: (page) => page.getByRole("link", { name: "Receive" }).click(), scope: onPage, close: leave };
export const savedTab = async (page) => {
  await receive.show(page);
  await page.getByRole("tab", { name: "Saved addresses" }).click();
};
export const listSettings = (page) => page.getByRole("button", { name: "Settings", exact: true }).click();

// A synced wallet of the electrum `fixture` to give out addresses from and one address list, "Cake"; the
// clipboard granted. Answers the wallet's id and the requests that carry one of `needles`, as they are made.
export async function setUp(page, host, context, fixture, needles) {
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

// Each of `fields` ([what, where]: the page, how its dialog opens and is made ready to save but for the
// field, the field, the button it keeps disabled, the secret pasted into it and the back end's screen of it)
// takes ordinary text, takes twelve ordinary words or warns about them as its screen does, warns about the
// secret pasted into it with its button disabled and no control moved, and forgets it once closed; nothing
// carrying a secret is sent or stored.
export async function walkFields({ page, host, context, open, problems }, fixture, fields) {
  const needles = Object.values(SECRETS).map(([, needle]) => needle);
  const { walletId, sent } = await setUp(page, host, context, fixture, needles);

  for (const [i, [what, f]] of fields.entries()) {
    const [secret, needle, warning] = SECRETS[f.secret];
    await open(f.route);
    await f.show(page);
    const scope = f.scope(page);
    await f.ready?.(page, scope);
    const field = scope.getByLabel(f.field, { exact: true });
    const button = scope.getByRole("button", { name: f.button, exact: true });
    const warned = scope.getByRole("alert").filter({ hasText: warning });

    const ordinary = f.ordinary ?? ORDINARY[i % ORDINARY.length];
    await field.fill(ordinary);
    await until(() => button.isEnabled(), `${f.button} enabled for ordinary text in ${what}`);
    assert.equal(await scope.getByRole("alert").filter({ hasText: ANY_WARNING }).count(), 0, `no warning for ordinary text in ${what}`);
    // The warning lies over what is below the field: no control moves as it comes or goes.
    const places = await scope.evaluate(controlPlaces);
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
    assert.deepEqual(await scope.evaluate(controlPlaces), places, `the controls as the warning came in ${what}`);
    await field.fill(ordinary);
    await warned.waitFor({ state: "detached" });
    assert.deepEqual(await scope.evaluate(controlPlaces), places, `the controls as the warning went in ${what}`);
    await paste(page, field, secret);
    await warned.waitFor();

    const close = f.close ?? ((p) => p.keyboard.press("Escape"));
    await close(page);
    await warned.waitFor({ state: "detached" });
    // React lets go of what a removed part held as it finishes with its removal, a moment after the part is
    // gone: a string still held once the page has settled is a leak.
    let left;
    await until(async () => (left = await heapStringsWith(page, needle)).length === 0, `the page to let go of ${what}`).catch(() => {});
    assert.deepEqual(left, [], `what is left of the secret in ${what}`);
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
}
