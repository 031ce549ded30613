// The command palette by keyboard alone: open, filter, sync a wallet from the fixture server, go to a
// page, Escape; what was typed chooses its best match across groups; an archive answered No changes
// nothing; the family letter is saved through the dialog.
import { join } from "node:path";
import { assert, journey, shellMissing, unlockVault, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { assertFocused, cutOff, ringProblem } from "../lib/focus.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("gap", { skip });

const toast = (page, title) => page.locator("li[data-variant]").filter({ hasText: title });
const palette = (page) => page.getByRole("dialog", { name: "Command palette" });
const search = (page) => page.getByPlaceholder("Search screens or run a command…");

journey("open, filter, sync a wallet, go to a page and close, by keyboard alone", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
  await host.invoke("add_wallet", {
    input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
  });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await open("/settings");
  await page.getByRole("heading", { name: "Settings" }).waitFor();

  // Ctrl+K opens, a second Ctrl+K closes, Escape closes.
  await page.keyboard.press("Control+k");
  await palette(page).waitFor();
  await page.keyboard.press("Control+k");
  await palette(page).waitFor({ state: "hidden" });
  await page.keyboard.press("Control+K");
  await search(page).waitFor();
  // A manual wallet can be archived but not synced.
  await palette(page).getByRole("option", { name: "Archive Exchange" }).waitFor();
  assert.equal(await palette(page).getByRole("option", { name: "Sync Exchange" }).count(), 0);
  await page.keyboard.press("Escape");
  await palette(page).waitFor({ state: "hidden" });

  await page.keyboard.press("Control+k");
  await page.keyboard.type("zzzz nothing");
  await palette(page).getByText("Nothing matches that.").waitFor();
  assert.equal(await palette(page).getByRole("option").count(), 0);
  await search(page).fill("");
  await page.keyboard.type("sync cold");
  await palette(page).getByRole("option", { name: "Sync Cold" }).waitFor();
  await page.keyboard.press("Enter");
  await palette(page).waitFor({ state: "hidden" });
  await toast(page, "Synced Cold").waitFor({ timeout: 60000 });
  const description = await toast(page, "Synced Cold").innerText();
  assert.match(description, /[1-9]\d* new coins?/);
  assert.ok((await host.invoke("list_wallets")).find((w) => w.name === "Cold").last_synced_at);

  await page.keyboard.press("Control+k");
  await page.keyboard.type("go node");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.location.hash === "#/node");
  await palette(page).waitFor({ state: "hidden" });
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 180000 });

// Wallets named so that a page's name also matches them, weakly ("settings" in "Regtest savings", "node"
// in "Keyboard descriptor") or as well as the page, in the page's case or another ("Node", "Home node").
const LOOKALIKES = [
  ["Regtest savings (wpkh)", "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"],
  ["Keyboard descriptor", "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g"],
  ["Node", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"],
  ["Home node", "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"],
];

journey("the item that best matches what was typed is chosen across groups, typed slowly or at once", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  for (const [name, address] of LOOKALIKES) {
    await host.invoke("add_wallet", {
      input: { name, custody_type: "hot_wallet", risk_level: "high", source_type: "address", descriptor: address, network: "bitcoin" },
    });
  }
  await page.setViewportSize({ width: 1024, height: 768 });
  await open("/portfolio");
  await page.getByRole("heading", { name: "Portfolio", level: 1 }).waitFor();
  const selected = palette(page).locator('[role="option"][aria-selected="true"]');

  // With nothing typed the groups keep their order, the first action chosen.
  await page.keyboard.press("Control+k");
  await palette(page).getByRole("option", { name: "Sync Node" }).waitFor();
  const headings = await palette(page).locator("[cmdk-group-heading]").allInnerTexts();
  assert.deepEqual(headings, ["Actions", "Wallets", "Go to"]);
  assert.equal(await selected.innerText(), "Add wallet");
  await page.keyboard.press("Escape");
  await palette(page).waitFor({ state: "hidden" });

  const typings = [["settings", "/settings", "Settings"], ["node", "/node", "Node"], ["Node", "/node", "Node"]];
  for (const [typed, route, heading] of typings) {
    for (const delay of [120, 0]) {
      await open("/portfolio");
      await page.getByRole("heading", { name: "Portfolio", level: 1 }).waitFor();
      await page.keyboard.press("Control+k");
      await palette(page).getByRole("option", { name: "Sync Node" }).waitFor();
      await page.keyboard.type(typed, { delay });
      await page.keyboard.press("Enter");
      await page.waitForFunction((r) => window.location.hash === `#${r}`, route);
      await page.getByRole("heading", { name: heading, level: 1 }).waitFor();
    }
  }
  // A wallet's own words still choose its item.
  await page.keyboard.press("Control+k");
  await palette(page).getByRole("option", { name: "Sync Node" }).waitFor();
  await page.keyboard.type("sync regtest", { delay: 120 });
  await page.waitForFunction(() => document.querySelector('[role="option"][aria-selected="true"]')?.textContent === "Sync Regtest savings (wpkh)");
  await page.keyboard.press("Escape");
  assert.equal(await toast(page, "sync").count(), 0);
  assert.ok((await host.invoke("list_wallets")).every((w) => w.last_synced_at === null), "no wallet synced");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("an archive answered No changes nothing; the letter is saved through the save dialog", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await host.invoke("add_wallet", {
    input: { name: "Exchange", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
  });
  await open("/");
  await page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();

  await host.queueDialog(false);
  await page.keyboard.press("Control+k");
  await page.keyboard.type("archive exchange");
  // The wallet items come from a query the palette starts when it opens.
  await palette(page).getByRole("option", { name: "Archive Exchange" }).waitFor();
  await page.keyboard.press("Enter");
  await until(async () => (await host.dialogs()).some((d) => d.kind === "message"), "the archive question");
  const question = (await host.dialogs()).find((d) => d.kind === "message");
  assert.equal(question.title, "Archive wallet");
  assert.equal(
    question.message,
    'Archive "Exchange"? It leaves your totals and Coins, but nothing is deleted. Restore it from Portfolio with "Show archived".',
  );
  assert.equal((await host.invoke("list_wallets"))[0].archived, false);

  const file = join(host.dataHome, "letter.md");
  await host.queueDialog(file);
  await page.keyboard.press("Control+k");
  await page.keyboard.type("export letter");
  await page.keyboard.press("Enter");
  await toast(page, "Letter saved").waitFor();

  await page.keyboard.press("Control+k");
  await page.keyboard.type("run local backup");
  await page.keyboard.press("Enter");
  await toast(page, "Backup created").waitFor();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("two wallets of one name stay two items: the arrow keys choose which one is archived", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  for (let i = 0; i < 2; i++) {
    await host.invoke("add_wallet", {
      input: { name: "Same", custody_type: "exchange", risk_level: "low", source_type: "manual", network: "bitcoin" },
    });
  }
  const [first, second] = await host.invoke("list_wallets");
  await open("/");
  await page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();

  await host.queueDialog(true);
  await page.keyboard.press("Control+k");
  await page.keyboard.type("archive same");
  const items = palette(page).getByRole("option", { name: "Archive Same" });
  await items.nth(1).waitFor();
  const selected = palette(page).locator('[role="option"][aria-selected="true"]');
  assert.equal(await selected.count(), 1);
  assert.equal(await items.first().getAttribute("aria-selected"), "true");
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction(() => document.querySelectorAll('[role="option"]')[1]?.getAttribute("aria-selected") === "true");
  assert.equal(await selected.count(), 1);
  await page.keyboard.press("Enter");
  await toast(page, "Archived Same").waitFor();
  const archived = Object.fromEntries((await host.invoke("list_wallets", { includeArchived: true })).map((w) => [w.id, w.archived]));
  assert.deepEqual(archived, { [first.id]: false, [second.id]: true });
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a sync through someone else's server asks first, then runs again once agreed", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
  // The IPv4-mapped loopback counts as someone else's server for the gate, while staying on this machine.
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Mapped", host: "::ffff:127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await open("/");
  await page.getByRole("button", { name: "Lock vault", exact: true }).waitFor();
  await page.keyboard.press("Control+k");
  await page.keyboard.type("sync cold");
  // Chosen with the pointer, in the smallest window: the question, coming once the sync was refused, opens
  // on its checkbox, showing the ring there, with the checkbox's label whole in view.
  await page.setViewportSize({ width: 1024, height: 640 });
  await palette(page).getByRole("option", { name: "Sync Cold" }).click();
  const dialog = page.getByRole("dialog", { name: "Sync through a server that isn't yours?" });
  await dialog.waitFor();
  assert.equal(await toast(page, "Couldn't sync Cold").count(), 0);
  await assertFocused(page, dialog.getByRole("checkbox"), "the question's checkbox");
  assert.equal(await page.evaluate(ringProblem), "", "the ring on the question's checkbox");
  assert.equal(await dialog.locator('label[for="public-server-understood"]').evaluate(cutOff), "", "the checkbox's label in view");
  await dialog.getByRole("checkbox").check();
  await dialog.getByRole("button", { name: "Sync through this server" }).click();
  await toast(page, "Synced Cold").waitFor({ timeout: 60000 });
  assert.ok((await host.invoke("list_wallets"))[0].last_synced_at);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 180000 });
