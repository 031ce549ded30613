// Receive: a synced wallet hands out addresses derived from its descriptor, with the fingerprint, path and
// checksum to compare on the signing device, a payment link and its QR code; large amounts ask for the
// device check first; the gap rule refuses one unused address too many; wallets without public keys and
// the tabs of features still to come say so.
import { after, before } from "node:test";
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, startElectrumFixture } from "../lib/electrum.mjs";

const skip = await shellMissing();
let fixture;
before(async () => {
  if (!skip) fixture = await startElectrumFixture("handout");
});
after(async () => {
  if (fixture) await fixture.stop();
});

const btc = (sats) => `${(sats / 1e8).toFixed(8)} BTC`;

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

  // At the threshold (500,000 by default) the device check comes first, and the QR code waits.
  await page.getByLabel("Amount in sats (optional)").fill("600,000");
  await newAddress.click();
  await page.getByText("Address #2", { exact: true }).waitFor();
  const box = page.getByRole("alert").filter({ hasText: "check the address on device first" });
  await box.getByText(`This is ${btc(600_000)}: check the address on device first.`).waitFor();
  await box.getByText("Show receive address", { exact: false }).waitFor();
  assert.equal(await qr.count(), 0);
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
  await page.getByText("Alerts are not available yet in this version of Pelto.").waitFor();
  assert.match(page.url(), /#\/receive\?tab=alerts$/);
  await page.getByRole("tab", { name: "Saved addresses" }).click();
  await page.getByText("Saved addresses are not available yet in this version of Pelto.").waitFor();
  await page.getByText("Not every wallet gives new addresses").waitFor();
  await page.getByRole("tab", { name: "From a wallet" }).click();
  assert.match(page.url(), /#\/receive$/);
  assert.deepEqual(await problems(), []);
}, { skip });
