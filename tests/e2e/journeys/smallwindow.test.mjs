// The smallest window, 1024 by 768: a new receive address, from a wallet or from a saved list, shows with
// its QR code without scrolling, as does one picked from a long list, and the handed-out list stays under
// the form; a toast can be closed from the keyboard and takes no clicks beside itself; the wallet list
// keeps each wallet's custody type, with a legend under the custody chart.
import { assert, journey, pauseClock, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";

const skip = await shellMissing();
const SAVED = ["bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g"];
const fixture = electrumFixtureForFile("handout", { skip });

// Whether the element's whole box lies inside the window.
const inWindow = (selector) => {
  const box = document.querySelector(selector)?.getBoundingClientRect();
  return !!box && box.height > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
};

async function addWallet(host, info, name, custody) {
  const wallet = await addFixtureWallet(host, info, name, custody);
  await host.invoke("sync_wallet", { id: wallet.id });
  return wallet;
}

journey("at 1024 by 768: new address in view, toasts closed by keyboard, custody in the wallet list", async ({ page, host, context, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  // The toast below goes by itself a few seconds after it appears; the page's clock stands still while the
  // keyboard reaches it, so a loaded machine cannot take it away first.
  await page.clock.install();
  await unlockVault(host);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await addWallet(host, fixture.describe.wallets.wpkh, "Everyday spending wallet for groceries", "hot_wallet");
  await addWallet(host, fixture.describe.wallets.tr, "Taproot savings for the long run", "cold_storage");

  await open("/receive");
  await page.getByRole("button", { name: "New address" }).click();
  await page.getByText(/^Address #\d+$/).waitFor();
  const qr = '[role="img"][aria-label="QR code of the payment link"]';
  await page.waitForFunction(inWindow, qr);

  // A toast closed from the keyboard: F8 moves into the notifications, Tab reaches the close button.
  await pauseClock(page);
  await page.getByRole("button", { name: "Copy address" }).click();
  const copied = page.locator("li[data-variant]", { hasText: "Address copied" });
  await copied.waitFor();
  // Around the toast (the margin of the toast area) a click reaches the page.
  const margin = await copied.evaluate((toast) => {
    const box = toast.getBoundingClientRect();
    return document.elementFromPoint(box.left + box.width / 2, box.bottom + 8)?.closest("ol") != null;
  });
  assert.equal(margin, false, "the toast area's margin takes clicks");
  await page.keyboard.press("F8");
  const close = copied.getByRole("button", { name: "Close" });
  for (let i = 0; i < 4 && !(await close.evaluate((b) => b === document.activeElement)); ++i) await page.keyboard.press("Tab");
  assert.equal(await close.evaluate((b) => b === document.activeElement), true, "the close button takes keyboard focus");
  await page.keyboard.press("Enter");
  await copied.waitFor({ state: "detached" });
  await page.clock.resume();

  // A large amount asks for the device check first; its tall box beside the form leaves the handed-out list
  // right under the form (the gap between cards is 16 pixels).
  await page.getByLabel("Amount in sats (optional)").fill("600,000");
  await page.getByRole("button", { name: "New address" }).click();
  await page.getByRole("button", { name: "It matches: mark as checked" }).waitFor();
  const card = (title) =>
    page.getByText(title, { exact: true }).first().evaluate((t) => t.closest(".rounded-lg").getBoundingClientRect().toJSON());
  const [form, handedOut] = [await card("New address"), await card("Handed out")];
  assert.ok(handedOut.top - form.bottom <= 16, `${handedOut.top - form.bottom}px between the form and the handed-out list`);

  // The oldest address, picked at the foot of a long list, comes up with its QR code.
  const walletId = (await host.invoke("list_wallets"))[0].id;  // the wallet the tab shows first
  for (let i = 0; i < 12; ++i) await host.invoke("new_receive_address", { walletId });
  await page.reload();
  const rows = page.getByTestId("handed-out-row");
  await rows.nth(13).waitFor();
  await page.locator("main").evaluate((main) => (main.scrollTop = main.scrollHeight));
  await rows.last().click();
  await page.waitForFunction(inWindow, qr);

  // A saved list's next address shows under the list's heading, below the fold until it is brought up.
  const list = await host.invoke("create_address_list", { name: "Cake" });
  await host.invoke("add_saved_addresses", { listId: list, text: SAVED.join("\n") });
  await open("/receive?tab=saved");
  await page.getByRole("button", { name: "Use next address" }).click();
  await page.getByText('Marked as given out, so "Use next address" won\'t hand it to anyone else.').waitFor();
  await page.waitForFunction(inWindow, qr);
  await page.waitForFunction(inWindow, '[data-testid="address-groups"]');

  await open("/portfolio");
  const row = (name) => page.getByTestId("wallet-row").filter({ hasText: name });
  // The custody type is on show (under the name here, in its own column on wider windows).
  const custodyOf = (name, custody) => row(name).locator(`text="${custody}" >> visible=true`);
  await custodyOf("Taproot savings for the long run", "Cold storage").waitFor();
  await custodyOf("Everyday spending wallet for groceries", "Hot wallet").waitFor();
  const legend = page.getByRole("list", { name: "Custody types" });
  await legend.getByText("Cold storage", { exact: true }).waitFor();
  await legend.getByText("Hot wallet", { exact: true }).waitFor();
  // A long name takes at most two lines (a line is 20 pixels).
  const nameBox = await row("Taproot savings for the long run").getByRole("button", { name: "Taproot savings for the long run" }).boundingBox();
  assert.ok(nameBox.height < 50, `the name takes ${nameBox.height}px`);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.getByRole("columnheader", { name: "Custody" }).waitFor();
  await custodyOf("Taproot savings for the long run", "Cold storage").waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });
