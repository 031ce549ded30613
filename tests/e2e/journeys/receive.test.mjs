// Receive: a synced wallet hands out addresses derived from its descriptor, with the fingerprint, path and
// checksum to compare on the signing device, a payment link and its QR code; large amounts ask for the
// device check first; the gap rule refuses one unused address too many; wallets without public keys say
// so. Saved addresses: lists filled by pasting (bad pieces kept, a seed phrase refused), handed out, marked
// checked and checked for payments on the fixture chain; the alerts they raise on the Alerts tab and the
// Today panel; balance alerts set and removed. By keyboard: Tab from a tab reaches its panel's first control,
// and Save, Remove, Mark all read and a Delete's question in place keep the focus where the user works.
import { assert, heapStringsWith, journey, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile, startElectrumFixture } from "../lib/electrum.mjs";
import { assertFocused } from "../lib/focus.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("handout", { skip });

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;

// Every grouped address on the page: its groups of four put together, and the groups that run over two lines.
const addressGroups = (page) =>
  page.getByTestId("address-groups").evaluateAll((shown) =>
    shown.map((p) => {
      const groups = [...p.querySelectorAll("span[aria-hidden]")];
      const lines = (g) => new Set([...g.getClientRects()].map((r) => Math.round(r.top))).size;
      return {
        address: groups.map((g) => g.textContent.trim()).join(""),
        split: groups.filter((g) => lines(g) !== 1).map((g) => g.textContent.trim()),
      };
    }),
  );

journey("a synced wallet's addresses with device check, payment link, QR code, copying and the gap rule", async ({ page, host, context, open, problems }) => {
  await unlockVault(host);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  const info = fixture.describe.wallets.wpkh;
  const [, fingerprint] = /\[([0-9a-f]{8})\//.exec(info.descriptor);
  const checksum = info.descriptor.split("#")[1];
  await addFixtureWallet(host, info);
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });

  // The width where the address beside its QR code took four groups and half of a fifth on a line.
  await page.setViewportSize({ width: 1440, height: 900 });
  await open("/receive");
  await page.getByText("Not every wallet gives new addresses").waitFor();
  // Never synced: the page asks for a sync before it offers an address.
  await page
    .getByText("Sync this wallet once first, so Pelto knows which addresses already have coins and never hands one out twice.")
    .waitFor();
  assert.equal(await page.getByRole("button", { name: "New address" }).count(), 0);
  await page.getByRole("button", { name: "Sync now" }).click();
  const newAddress = page.getByRole("button", { name: "New address" });
  await newAddress.waitFor();

  // Below the threshold: the QR code and the link at once. Index 0 was paid on chain, so this is #1.
  await page.getByLabel("Label (optional)").fill("Rent May");
  await page.getByLabel("Amount in sats (optional)").fill("1 000");
  await newAddress.click();
  await page.getByText("Address #1", { exact: true }).waitFor();
  const first = info.addresses[0][1];
  await page.getByText("m/84'/1'/0'/0/1", { exact: true }).waitFor();
  await page.getByText(fingerprint, { exact: true }).waitFor();
  await page.getByText(checksum, { exact: true }).waitFor();
  assert.equal(await page.getByLabel("Label (optional)").inputValue(), "");

  const link = `bitcoin:${first}?amount=0.00001&label=Rent%20May`;
  const qr = page.getByRole("img", { name: "QR code of the payment link" });
  await qr.waitFor();
  const matrix = await host.invoke("payment_qr", { text: link });
  const drawn = await qr.locator("path").getAttribute("d");
  assert.equal(drawn.split("z").length - 1, [...matrix.modules].filter((m) => m === "1").length);
  assert.equal(await qr.getAttribute("viewBox"), `0 0 ${matrix.size + 8} ${matrix.size + 8}`);

  await page.getByRole("button", { name: "Copy link" }).click();
  await page.getByText("Payment link copied", { exact: true }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await page.getByRole("button", { name: "Copy address" }).click();
  await page.getByText("Address copied", { exact: true }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), first);
  // Lines break only between the groups of four, which the user compares with the device group by group.
  assert.deepEqual(await addressGroups(page), [{ address: first, split: [] }]);

  // At the threshold (500,000 by default) the device check comes first, and the QR code waits.
  await page.getByLabel("Amount in sats (optional)").fill("600,000");
  await newAddress.click();
  await page.getByText("Address #2", { exact: true }).waitFor();
  const box = page.getByRole("alert").filter({ hasText: "check the address on device first" });
  await box.getByText(`This is ${btc(600_000)}: check the address on device first.`).waitFor();
  await box.getByText("Show receive address", { exact: false }).waitFor();
  assert.equal(await qr.count(), 0);
  assert.deepEqual(await addressGroups(page), [{ address: info.addresses[0][2], split: [] }]);
  await page.getByRole("button", { name: "Show without checking" }).click();
  await qr.waitFor();

  // Showing one address without checking does not reveal the next.
  await page.getByLabel("Amount in sats (optional)").fill("700000");
  await newAddress.click();
  await page.getByText("Address #3", { exact: true }).waitFor();
  await box.waitFor();
  assert.equal(await qr.count(), 0);
  await page.getByRole("button", { name: "It matches: mark as checked" }).click();
  await page.getByText("Checked on device ·", { exact: false }).waitFor();
  await qr.waitFor();
  const rows = page.getByTestId("handed-out-row");
  await rows.nth(2).waitFor();  // the list refetches after the hand-out; wait for it before counting
  assert.equal(await rows.count(), 3);
  await rows.first().getByText("Checked", { exact: true }).waitFor();
  const stored = await host.invoke("receive_overview", { walletId: (await host.invoke("list_wallets"))[0].id });
  assert.notEqual(stored.addresses[0].device_checked_at, null);
  assert.deepEqual(stored.addresses.map((a) => a.address), [3, 2, 1].map((i) => info.addresses[0][i]));

  // The gap rule: twenty unused addresses in a row, and the next is refused with the reason.
  await page.getByText("3 of 20 unused addresses handed out.", { exact: false }).waitFor();
  for (let i = 0; i < 17; ++i) await host.invoke("new_receive_address", { walletId: stored.wallet_id });
  await page.getByLabel("Amount in sats (optional)").fill("");
  await newAddress.click();
  const toasts = page.getByRole("region", { name: /Notifications/ });
  await toasts.getByText("No new address", { exact: true }).waitFor();
  await toasts.getByText("20 addresses handed out here are still unused.", { exact: false }).waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("wallets without public keys, and the tabs of features still to come", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_wallet", {
    input: {
      name: "Cash",
      custody_type: "other",
      risk_level: "low",
      source_type: "manual",
      network: "bitcoin",
      manual_balance_sats: 1000,
    },
  });
  // An unknown tab opens the wallet tab.
  await open("/receive?tab=elsewhere");
  await page.getByText("No wallet to derive addresses from", { exact: true }).waitFor();
  await page.getByRole("tab", { name: "Alerts", exact: true }).click();
  await page.getByText("No alerts yet.").waitFor();
  assert.match(page.url(), /#\/receive\?tab=alerts$/);
  await page.getByRole("tab", { name: "Saved addresses" }).click();
  await page.getByText("No lists yet", { exact: true }).waitFor();
  await page.getByText("Not every wallet gives new addresses").waitFor();
  await page.getByRole("tab", { name: "From a wallet" }).click();
  assert.match(page.url(), /#\/receive$/);

  // Tab from a tab goes to the first control in its panel; a panel without controls is a stop itself and
  // shows that it has the focus. In the smallest window, where a panel is taller than the window.
  await page.setViewportSize({ width: 1024, height: 768 });
  const panel = page.getByRole("tabpanel");
  const tabOnce = async (tab) => {
    await page.getByRole("tab", { name: tab, exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("tab", { name: tab, exact: true, selected: true }).waitFor();
    await page.keyboard.press("Tab");
    return page.evaluate(() => {
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return {
        role: el.getAttribute("role") ?? el.tagName.toLowerCase(),
        inPanel: !!el.closest('[role="tabpanel"]'),
        ring: style.boxShadow !== "none" || (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0),
      };
    });
  };
  await page.getByRole("tab", { name: "Saved addresses" }).click();
  await panel.getByLabel("New list").waitFor();
  const saved = await tabOnce("Saved addresses");
  assert.deepEqual([saved.role, saved.inPanel], ["input", true], `after the Saved addresses tab: ${JSON.stringify(saved)}`);
  await page.getByRole("tab", { name: "Alerts", exact: true }).click();
  await panel.getByText("No alerts yet.").waitFor();
  assert.equal(await panel.getByRole("button").count(), 0);
  const alerts = await tabOnce("Alerts");
  assert.deepEqual(alerts, { role: "tabpanel", inPanel: true, ring: true });
  assert.deepEqual(await problems(), []);
}, { skip });

const SEED = "abandon, ability, able, about, above, absent, absorb, abstract, absurd, abuse, access, accident";
const MAINNET = ["bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g"];

journey("saved addresses: pasting, handing out, checking for payments, and the alerts they raise", async ({ page, host, open, problems }) => {
  const chain = await startElectrumFixture("handout");
  try {
    await unlockVault(host);
    await host.invoke("add_node_config", {
      input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: chain.tcp, use_tls: false, use_tor: false },
    });
    await open("/receive?tab=saved");
    await page.getByText("No lists yet", { exact: true }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Check for payments" }).count(), 0);

    // A list made here, filled with a mix of good and bad pieces.
    await page.getByLabel("New list").fill("Cake");
    await page.getByRole("button", { name: "Create" }).click();
    const cake = page.locator("div[aria-label='Cake']");
    await cake.getByText("0 fresh · 0 given out · 0 used · not checked yet").waitFor();
    await cake.getByRole("button", { name: "Add", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Room for 20 more.", { exact: false }).waitFor();
    const box = dialog.getByLabel("Addresses");
    await box.fill(`${MAINNET[0]}\nnot-an-address\n${MAINNET[1]}\ntb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl`);
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByText("2 added, 2 skipped", { exact: true }).waitFor();
    // Each skipped piece on a line of its own before its reason: a long one by its start and its end, cut
    // in its middle, a short one whole.
    const skippedLines = async (title) =>
      (await page.locator("li[data-variant]").filter({ hasText: title }).locator("div.grid > :nth-child(2)").innerText()).split("\n");
    assert.deepEqual(await skippedLines("2 added, 2 skipped"), [
      "not-an-address: not a bitcoin address",
      "tb1q6rz2…9pqcpvkl: not a bitcoin address",
    ]);
    assert.equal(await box.inputValue(), "not-an-address\ntb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl");
    // An address saved already and one that differs from it in its last character read apart.
    const lookalike = `${MAINNET[0].slice(0, -1)}x`;
    await box.fill(`${MAINNET[0]}\n${lookalike}`);
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    assert.deepEqual(await skippedLines("0 added, 2 skipped"), [
      'bc1qcr8t…8z306fyu: already saved in "Cake"',
      "bc1qcr8t…8z306fyx: not a bitcoin address",
    ]);
    // Pieces longer than the back end keeps whole: two descriptors that differ only in their last step read
    // apart, each by its real end, and a piece cut at its 80th character shows its cut.
    const xpub = "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
    await box.fill(`wpkh([73c5da0a/84h/0h/0h]${xpub}/0/*)\nwpkh([73c5da0a/84h/0h/0h]${xpub}/1/*)\n${"z".repeat(100)}`);
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    assert.deepEqual(await skippedLines("0 added, 3 skipped"), [
      "wpkh([73…W6V/0/*): not a bitcoin address",
      "wpkh([73…W6V/1/*): not a bitcoin address",
      "zzzzzzzz…zzzzzzz…: not a bitcoin address",
    ]);
    // A seed phrase split by commas is refused in the page, before Add, and the text stays while the dialog
    // is open, but not once it closes, though typed on after its warning; nothing of it is left in the page.
    await box.fill(SEED);
    await dialog.getByRole("alert").filter({ hasText: "This looks like a seed phrase" }).waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Add", exact: true }).isDisabled(), true);
    await box.press("End");
    await page.keyboard.type(" ");
    assert.equal(await box.inputValue(), `${SEED} `);
    const reopened = async (close) => {
      await close();
      await dialog.waitFor({ state: "hidden" });
      await cake.getByRole("button", { name: "Add", exact: true }).click();
      return box.inputValue();
    };
    assert.equal(await reopened(() => dialog.getByRole("button", { name: "Cancel" }).click()), "");
    assert.deepEqual(await heapStringsWith(page, "abandon, ability"), []);
    await box.fill("not-an-address");
    assert.equal(await reopened(() => page.keyboard.press("Escape")), "not-an-address");
    await dialog.getByRole("button", { name: "Cancel" }).click();

    // Handing out the first address, and marking it checked in the wallet.
    await cake.getByRole("button", { name: "Use next address" }).click();
    await cake.getByText("1 fresh · 1 given out · 0 used", { exact: false }).waitFor();
    await cake.getByText('Marked as given out, so "Use next address" won\'t hand it to anyone else.').waitFor();
    // The row of the address on show stands out, as in the wallet tab's handed-out list, and follows a pick.
    const short = (a) => `${a.slice(0, 12)}…${a.slice(-6)}`;
    const standingOut = () =>
      cake.locator("li").evaluateAll((rows) =>
        rows
          .filter((r) => r.getAttribute("aria-current") === "true" && getComputedStyle(r).backgroundColor !== "rgba(0, 0, 0, 0)")
          .map((r) => r.querySelector("button").textContent),
      );
    await until(async () => (await standingOut()).join() === short(MAINNET[0]), "the given-out row to stand out");
    await cake.getByRole("button", { name: short(MAINNET[1]) }).click();
    await until(async () => (await standingOut()).join() === short(MAINNET[1]), "the picked row to stand out");
    await cake.getByRole("button", { name: short(MAINNET[0]) }).click();
    await until(async () => (await standingOut()).join() === short(MAINNET[0]), "the given-out row to stand out again");
    await cake.getByRole("button", { name: "I checked it in your wallet" }).click();
    await cake.getByText("Checked", { exact: true }).waitFor();
    await cake.getByText("Only 1 fresh address left.", { exact: false }).waitFor();

    // Deleting an address asks in place: the question takes the focus on its answer that keeps the address,
    // and Keep gives the focus back to the address's Delete.
    const del = cake.getByRole("button", { name: `Delete ${MAINNET[1]}` });
    await del.focus();
    await page.keyboard.press("Enter");
    const question = cake.getByRole("group", { name: "Stop watching it?" });
    await assertFocused(page, question.getByRole("button", { name: "Keep" }), "the question's Keep");
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    await assertFocused(page, del, "the address's Delete, after Keep");

    // The fixture server follows regtest: a check of the bitcoin list alone could find nothing, and says why.
    await page.getByRole("button", { name: "Check for payments" }).click();
    await page.getByText("No list is on the server's network", { exact: true }).waitFor();
    await page.getByText("The server follows regtest; your saved addresses are for bitcoin.", { exact: true }).waitFor();

    // A list of the fixture chain's network, checked before and after a payment to one of its addresses.
    const phone = await host.invoke("create_address_list", { name: "Phone", network: "regtest" });
    const paid = chain.describe.wallets.tr.addresses[0];
    await host.invoke("add_saved_addresses", { listId: phone, text: `${paid[1]}\n${paid[2]}\n${paid[3]}` });
    await open("/receive?tab=saved");
    await page.getByRole("button", { name: "Check for payments" }).click();
    await page.getByText("No new payments", { exact: true }).waitFor();
    await page.getByText("Checked 3 addresses.", { exact: true }).first().waitFor();
    await chain.control("fixture.advance");
    await page.getByRole("button", { name: "Check for payments" }).click();
    await page.getByText("1 address newly used", { exact: true }).waitFor();
    const phoneCard = page.locator("div[aria-label='Phone']");
    await phoneCard.getByText("64,000 sats", { exact: false }).or(phoneCard.getByText("0.00064000 BTC")).first().waitFor();

    // The alerts: the count on the tab, the history, and the panel on Today.
    const unread = (await host.invoke("list_alerts", {})).length;
    assert.ok(unread >= 2);
    await page.getByRole("tab", { name: `Alerts (${unread})` }).click();
    const used = `${paid[2].slice(0, 8)}…${paid[2].slice(-6)}`;
    await page.getByText(`Phone: ${used} was used, 64,000 sats received.`).waitFor();
    await page.getByText("Cake: only 1 fresh address left. Add more from that wallet the next time you open it.").waitFor();

    await open("/");
    const panel = page.locator("div[aria-label='Alerts']");
    await panel.getByText("From your last sync or address check.").waitFor();
    await panel.getByText("Address used", { exact: true }).waitFor();
    await panel.getByRole("button", { name: "Mark read" }).click();
    await page.getByText("From your last sync or address check.").waitFor({ state: "detached" });
    assert.deepEqual(await host.invoke("list_alerts", {}), []);
    await open("/receive?tab=alerts");
    await page.getByRole("tab", { name: "Alerts", exact: true }).waitFor();
    await page.getByText(`Phone: ${used} was used, 64,000 sats received.`).waitFor();
    // The tab shows its cached history first, then the refetched one with every alert read: nothing to mark.
    await page.getByRole("button", { name: "Mark all read", disabled: true }).waitFor();
    assert.deepEqual(await problems(), []);
  } finally {
    await chain.stop();
  }
}, { skip });

// A mainnet segwit address of version 0 for the 20-byte program n, n, …: as many addresses as a test needs.
function segwitAddress(n) {
  const charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
  const polymod = (values) => {
    let chk = 1;
    for (const v of values) {
      const top = chk >>> 25;
      chk = ((chk & 0x1ffffff) << 5) ^ v;
      for (let i = 0; i < 5; ++i) if ((top >>> i) & 1) chk ^= [0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3][i];
    }
    return chk;
  };
  const data = [0];
  let acc = 0;
  let bits = 0;
  for (let i = 0; i < 20; ++i) {
    acc = (acc << 8) | n;
    for (bits += 8; bits >= 5; bits -= 5) data.push((acc >>> (bits - 5)) & 31);
  }
  const mod = polymod([3, 3, 0, 2, 3, ...data, 0, 0, 0, 0, 0, 0]) ^ 1;
  for (let i = 0; i < 6; ++i) data.push((mod >>> (5 * (5 - i))) & 31);
  return `bc1${data.map((d) => charset[d]).join("")}`;
}

journey("saved addresses: payment links skipped at the limit, put back and added again once there is room", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 640 });
  await unlockVault(host);
  await open("/receive?tab=saved");
  await page.getByLabel("New list").fill("Shop");
  await page.getByRole("button", { name: "Create" }).click();
  const shop = page.locator("div[aria-label='Shop']");
  await shop.getByRole("button", { name: "Add", exact: true }).click();
  const dialog = page.getByRole("dialog");
  const box = dialog.getByLabel("Addresses");
  const addresses = Array.from({ length: 22 }, (_, i) => segwitAddress(i + 1));
  const link = (a) => `bitcoin:${a}?label=invoice%20number%200020%20for%20the%20shop`;
  await box.fill(addresses.map(link).join("\n"));
  await dialog.getByRole("button", { name: "Add", exact: true }).click();
  await page.getByText("20 added, 2 skipped", { exact: true }).waitFor();
  // The two skipped links stay to be added later, each cut after its 80th character with its address whole,
  // and the toast shows them cut.
  const kept = addresses.slice(20).map((a) => `${link(a).slice(0, 80)}…`);
  assert.equal(await box.inputValue(), kept.join("\n"));
  const toastLines = (
    await page.locator("li[data-variant]").filter({ hasText: "20 added, 2 skipped" }).locator("div.grid > :nth-child(2)").innerText()
  ).split("\n");
  assert.deepEqual(toastLines.map((l) => l.endsWith("…: this list already holds 20 unused addresses")), [true, true]);

  // Room for two once two addresses are deleted on the list; the lines left in the box, added as they stand,
  // add the two.
  await dialog.getByRole("button", { name: "Cancel" }).click();
  for (const a of addresses.slice(0, 2)) {
    await shop.getByRole("button", { name: `Delete ${a}` }).click();
    // The question takes the place of the row's Delete and stays, its answer disabled, until the address is
    // gone: the next row's question can only be told apart from it once it has gone.
    const question = shop.getByRole("group", { name: "Stop watching it?" });
    await question.getByRole("button", { name: "Delete" }).click();
    await question.waitFor({ state: "detached" });
  }
  await shop.getByRole("button", { name: "Add", exact: true }).click();
  await dialog.getByText("Room for 2 more.", { exact: false }).waitFor();
  assert.equal(await box.inputValue(), kept.join("\n"));
  await dialog.getByRole("button", { name: "Add", exact: true }).click();
  await page.getByText("2 addresses added", { exact: true }).waitFor();
  const [after] = await host.invoke("list_address_lists");
  assert.deepEqual(after.addresses.map((a) => a.address).slice(-2), addresses.slice(20));
  assert.deepEqual(await problems(), []);
});

journey("balance alerts: set and removed by keyboard, the focus kept in the row, and the history marked read", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await unlockVault(host);
  const hot = await host.invoke("add_wallet", {
    input: { name: "Hot", custody_type: "hot_wallet", risk_level: "high", source_type: "address",
      descriptor: MAINNET[0], network: "bitcoin" },
  });
  await host.invoke("add_wallet", {
    input: { name: "Cash", custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin",
      manual_balance_sats: 1000 },
  });
  // A synced wallet over its alert's amount: one unread alert in the history, and a row with Remove.
  const cold = await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await host.invoke("set_balance_alert", { walletId: cold.id, thresholdSats: 1000 });
  await host.invoke("sync_wallet", { id: cold.id });
  assert.equal((await host.invoke("list_alerts", {})).length, 1);

  await open("/receive?tab=alerts");
  const input = page.getByLabel("Alert amount for Hot");
  await input.waitFor();
  await page.getByLabel("Alert amount for Cold").waitFor();
  assert.equal(await page.getByLabel("Alert amount for Cash").count(), 0);  // manual wallets get no row
  const row = (name) => page.locator("li").filter({ has: page.getByLabel(`Alert amount for ${name}`) });
  const save = row("Hot").getByRole("button", { name: "Save" });
  for (const bad of ["0", "2,100,000,000,000,001", "12abc"]) {
    await input.fill(bad);
    assert.equal(await save.isDisabled(), true, bad);
  }
  const coldAmount = await page.getByLabel("Alert amount for Cold").inputValue();

  // Typed, Tab, Enter: Save keeps the focus, so the next key pressed reaches no other wallet's field.
  await input.fill("");
  await input.pressSequentially("1_000_000");
  await page.keyboard.press("Tab");
  await assertFocused(page, save, "Hot's Save, before it is pressed");
  await page.keyboard.press("Enter");
  await page.getByText("Alert set for Hot", { exact: true }).waitFor();
  await row("Hot").getByText("alert at", { exact: false }).waitFor();
  await assertFocused(page, save, "Hot's Save, after it saved");
  assert.deepEqual((await host.invoke("list_balance_alerts", {})).find((a) => a.wallet_id === hot.id),
    { wallet_id: hot.id, threshold_sats: 1_000_000, is_above: false });
  await page.waitForFunction(() => document.querySelector('[aria-label="Alert amount for Hot"]')?.value === "1,000,000");
  await page.keyboard.press("7");
  assert.equal(await page.getByLabel("Alert amount for Cold").inputValue(), coldAmount);

  // Remove hands the focus to its own row's field, which the next key reaches.
  const remove = row("Hot").getByRole("button", { name: "Remove" });
  await page.keyboard.press("Tab");
  await assertFocused(page, remove, "Hot's Remove");
  await page.keyboard.press("Enter");
  await page.getByText("Alert removed for Hot", { exact: true }).waitFor();
  await remove.waitFor({ state: "detached" });
  await assertFocused(page, input, "Hot's amount, after its alert was removed");
  assert.equal(await input.inputValue(), "");
  await page.keyboard.press("5");
  assert.equal(await input.inputValue(), "5");
  assert.equal(await page.getByLabel("Alert amount for Cold").inputValue(), coldAmount);
  assert.deepEqual((await host.invoke("list_balance_alerts", {})).map((a) => a.wallet_id), [cold.id]);

  // Mark all read keeps the focus once nothing is left to mark.
  const markAll = page.getByRole("button", { name: "Mark all read" });
  await markAll.focus();
  await page.keyboard.press("Enter");
  await until(async () => (await host.invoke("list_alerts", {})).length === 0, "every alert read");
  await page.getByRole("button", { name: "Mark all read", disabled: true }).waitFor();
  await assertFocused(page, markAll, "Mark all read, after it marked every alert");
  assert.deepEqual(await problems(), []);
}, { skip });
