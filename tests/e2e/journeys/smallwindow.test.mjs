// Small windows. At 1024 by 768: a new receive address, from a wallet or from a saved list, shows with its
// QR code without scrolling, as does one picked from a long list, and the handed-out list stays under the
// form; a toast can be closed from the keyboard and takes no clicks beside itself; the wallet list keeps
// each wallet's custody type, with a legend under the custody chart. At 1024 by 640: every select's list,
// on every page and in the dialogs that have one, lies inside the window with each option reached by the
// keys, the wheel and the pointer; a dialog lies where it first shows until it or the window changes size,
// centred across the window when it fits above the toasts' room and clear of the toasts' column when it
// reaches into it.
import { assert, journey, pauseClock, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { listPlaced, listProblems, placesMoved, recordPlaces } from "../lib/room.mjs";
import { assertFocused, countBodyTurns } from "../lib/focus.mjs";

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

const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];

// Opens the list of the select `trigger` from the keyboard and answers what of it lies outside the window or
// out of reach (listProblems), and each option that Home and the arrow keys, or the wheel turned to the
// list's end, leave short of whole in its view; Escape closes the list.
async function listReach(page, trigger, what) {
  await trigger.focus();
  await page.keyboard.press("Enter");
  const list = page.getByRole("listbox");
  await page.waitForFunction(listPlaced);
  const problems = await list.evaluate(listProblems);
  // Whether the option lies wholly inside the box in the list that scrolls.
  const shown = (option) => {
    const box = option.closest("[data-radix-select-viewport]").getBoundingClientRect();
    const r = option.getBoundingClientRect();
    return r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  };
  const options = list.locator('[role="option"]:not([data-disabled])');
  const count = await options.count();
  await page.keyboard.press("Home");
  for (let i = 0; i < count; ++i) {
    if (i) await page.keyboard.press("ArrowDown");
    await page.waitForFunction((el) => el === document.activeElement, await options.nth(i).elementHandle());
    if (!(await options.nth(i).evaluate(shown))) problems.push(`by the keys, "${await options.nth(i).textContent()}" shows only partly`);
  }
  await page.keyboard.press("Home");
  await page.waitForFunction((el) => el === document.activeElement, await options.first().elementHandle());
  const box = await list.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 2000);
  await page.waitForFunction((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1, await list.locator("[data-radix-select-viewport]").elementHandle());
  if (!(await options.last().evaluate(shown))) problems.push(`by the wheel, "${await options.last().textContent()}" shows only partly`);
  const bodyTurns = await countBodyTurns(page);
  await page.keyboard.press("Escape");
  await list.waitFor({ state: "hidden" });
  await assertFocused(page, trigger, `${what}, its list closed by Escape,`);
  if (await bodyTurns()) problems.push("the focus fell to the body as the list closed");
  return problems.map((p) => `${what}: ${p}`);
}

journey("at 1024 by 640: every select's list lies in the window with each option in reach, and a dialog stays where it first shows", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 640 });
  await unlockVault(host);
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await addWallet(host, fixture.describe.wallets.wpkh, "Spending", "hot_wallet");
  await addWallet(host, fixture.describe.wallets.tr, "Savings", "cold_storage");
  const main = page.locator("main");

  const found = [];
  let selects = 0;
  for (const route of ROUTES) {
    await open(route);
    await main.getByRole("heading", { level: 1 }).waitFor();
    await page.waitForLoadState("networkidle");
    const triggers = main.locator('[role="combobox"]:visible:not(:disabled)');
    for (let i = 0; i < (await triggers.count()); ++i) {
      found.push(...(await listReach(page, triggers.nth(i), `${route} select ${i + 1}`)));
      ++selects;
    }
  }

  // Add a wallet lies in place from its first frame; it reaches into the toasts' room here, and lies left
  // of the toasts' column.
  await open("/portfolio");
  const opener = main.getByRole("button", { name: "Add wallet" });
  await opener.focus();
  await page.evaluate(recordPlaces);
  await page.keyboard.press("Enter");
  const adding = page.getByRole("dialog", { name: "Add a wallet" });
  await adding.waitFor();
  for (const name of ["Custody type", "Risk level"]) found.push(...(await listReach(page, adding.getByRole("combobox", { name }), `Add a wallet's ${name}`)));
  assert.deepEqual(await page.evaluate(placesMoved), [], "Add a wallet moved while open, its lists opened");
  const [addBox, toastWidth] = await adding.evaluate((d) => [d.getBoundingClientRect().toJSON(), parseFloat(getComputedStyle(d).getPropertyValue("--toast-width"))]);
  assert.ok(addBox.right <= 1024 - toastWidth + 0.5, `Add a wallet ends at x ${addBox.right}, in the toasts' column`);
  // The custody type picked with the pointer after the wheel brought it up, the last of the nine (a type kept
  // by hand, which has no key: the dialog changes size).
  await adding.getByRole("combobox", { name: "Custody type" }).click();
  await page.waitForFunction(listPlaced);
  const list = page.getByRole("listbox");
  const box = await list.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 2000);
  const bodyTurns = await countBodyTurns(page);
  await page.getByRole("option", { name: "Other" }).click();
  await adding.getByRole("combobox", { name: "Custody type" }).filter({ hasText: "Other" }).waitFor();
  await page.waitForFunction((el) => el === document.activeElement, await adding.getByRole("combobox", { name: "Custody type" }).elementHandle());
  assert.equal(await bodyTurns(), 0, "turns with the focus on the body after a custody type was picked");
  assert.deepEqual(await page.evaluate(placesMoved), [], "Add a wallet moved while open");
  await page.keyboard.press("Escape");
  await adding.waitFor({ state: "hidden" });

  // A short dialog lies centred, from its first frame on.
  const archive = page.getByTestId("wallet-row").filter({ hasText: "Savings" }).getByRole("button", { name: "Archive" });
  await archive.focus();
  await page.evaluate(recordPlaces);
  await page.keyboard.press("Enter");
  const question = page.getByRole("dialog", { name: "Archive “Savings”?" });
  await question.waitFor();
  await page.waitForFunction(() => window.__places.length > 0);
  const centre = await question.evaluate((d) => (d.getBoundingClientRect().left + d.getBoundingClientRect().right) / 2);
  assert.ok(Math.abs(centre - 512) <= 0.5, `the short dialog's centre lies at x ${centre}`);
  assert.deepEqual(await page.evaluate(placesMoved), [], "the short dialog moved while open");
  await page.keyboard.press("Escape");
  await question.waitFor({ state: "hidden" });

  // The connection's type and Bitcoin Core's sign-in.
  await open("/node");
  await main.getByRole("button", { name: "Add connection" }).focus();
  await page.evaluate(recordPlaces);
  await page.keyboard.press("Enter");
  const node = page.getByRole("dialog", { name: "Add node connection" });
  found.push(...(await listReach(page, node.getByRole("combobox", { name: "Type" }), "Add node connection's Type")));
  await node.getByRole("combobox", { name: "Type" }).click();
  await page.getByRole("option", { name: "Bitcoin Core RPC" }).click();
  await node.getByLabel(".cookie file path").waitFor();
  for (let i = 0; i < (await node.getByRole("combobox").count()); ++i) found.push(...(await listReach(page, node.getByRole("combobox").nth(i), `Add node connection's select ${i + 1}`)));
  assert.deepEqual(await page.evaluate(placesMoved), [], "Add node connection moved while it kept its size");

  assert.deepEqual(found, []);
  assert.ok(selects >= 8, `only ${selects} selects found on the pages`);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });

// Chromium sends a resting pointer only crossings as a list scrolls under it, no move (WebKitGTK sends moves
// too: tests/smoke/desktop_pointer.py); either way the keys' highlight stays, and a real move still
// highlights the option it reaches.
journey("at 1024 by 640 the keys steer a list the pointer rests on, and a real move of the pointer highlights the option under it", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 640 });
  await unlockVault(host);
  for (let i = 0; i < 14; i++) {
    await host.invoke("add_wallet", {
      input: { name: `Jar ${String(i).padStart(2, "0")}`, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 1000 },
    });
  }
  await open("/security");
  const trigger = page.getByRole("combobox", { name: "Applies to" });
  await trigger.click();
  await page.getByRole("option", { name: "Jar 07" }).click();
  await trigger.filter({ hasText: "Jar 07" }).waitFor();
  const highlighted = (name) => page.waitForFunction((n) => document.activeElement?.getAttribute("role") === "option" && document.activeElement.textContent === n, name);
  // Opened again by Enter under the pointer the click left there.
  await trigger.press("Enter");
  await page.waitForFunction(listPlaced);
  for (const [key, option] of [["End", "Jar 13"], ["Home", "Global default"], ["ArrowDown", "Jar 00"], ["End", "Jar 13"], ["ArrowUp", "Jar 12"]]) {
    await page.keyboard.press(key);
    await highlighted(option);
  }
  await page.keyboard.press("Enter");
  await trigger.filter({ hasText: "Jar 12" }).waitFor();
  // A real move onto an option highlights it; a click there chooses it.
  await trigger.press("Enter");
  await page.waitForFunction(listPlaced);
  const box = await page.getByRole("option", { name: "Jar 10" }).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 2 });
  await highlighted("Jar 10");
  await page.mouse.down();
  await page.mouse.up();
  await trigger.filter({ hasText: "Jar 10" }).waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });
