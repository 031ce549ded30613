// The keyboard's place while a command runs, at the smallest window and a common large one: a Sync, a
// Generate plan or a settings switch pressed from the keyboard keeps the focus while its command runs and
// after, also when a toast closed meanwhile hands it back; the palette and a dialog opened from it give the
// focus back; and a row archived from its own dialog hands the focus to its neighbour. Wallets sync from the
// "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { assert, holdCommand, journey, pauseClock, settle, shellMissing, unlockVault, untilEnabled } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { assertFocused, countBodyTurns, focusOf, ringOnStoppedClock, ringProblem } from "../lib/focus.mjs";
import { escapeFrom, main, setUp, SIZES, walletRow } from "../lib/focus_journeys.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });
// A regtest address that belongs to no fixture wallet.
const OUTSIDER = "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080";

// Waits until `locator`'s control shows that its command runs (disabled, or marked so while it keeps the
// focus); answers what has the focus then, and what is wrong with its ring ("" when nothing is).
async function focusOnceBusy(page, locator) {
  await page.waitForFunction((el) => el.disabled || el.getAttribute("aria-disabled") === "true", await locator.elementHandle());
  return { ...(await focusOf(page)), ring: await page.evaluate(ringProblem) };
}

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;
  journey(`the palette, a keyboard Sync and an archived row leave the focus on a named control (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    await open("/portfolio");
    const sync = walletRow(page, "Cold").getByRole("button", { name: "Sync" });
    await sync.focus();

    // The palette closed with Escape, and a dialog it opened, give the focus back to where it was before.
    await page.keyboard.press("Control+k");
    await escapeFrom(page, "Command palette");
    await assertFocused(page, sync, "Cold's Sync after the palette closed");
    await page.keyboard.press("Control+k");
    await page.keyboard.type("add wallet");
    await page.keyboard.press("Enter");
    await escapeFrom(page, "Add a wallet");
    await assertFocused(page, sync, "Cold's Sync after a dialog opened from the palette");

    // Sync by keyboard: the button keeps the focus, marked busy, while the command runs, and after.
    const gate = await holdCommand(page, "sync_wallet");
    await untilEnabled(sync, "Cold's Sync");
    await page.keyboard.press("Enter");
    await gate.held();
    const during = await focusOnceBusy(page, sync);
    assert.deepEqual([during.name, during.disabled, during.ring], ["Sync", "true", ""], `the focus while Cold syncs: ${JSON.stringify(during)}`);
    await assertFocused(page, sync, "Cold's Sync while it runs");
    await page.keyboard.press("Enter"); // ignored while busy
    await gate.release();
    await page.getByText("Synced Cold", { exact: true }).first().waitFor();
    assert.equal(await gate.count(), 1, "syncs started");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-disabled") === null);
    await assertFocused(page, sync, "Cold's Sync after it ran");
    await page.keyboard.press("Tab");
    await assertFocused(page, walletRow(page, "Cold").getByRole("button", { name: "Archive" }), "Cold's Archive, the next control");

    // Archiving a row from its dialog: the row goes, and the focus moves to the next row's first control,
    // with no turn of the page meanwhile on the body, where a key pressed then would start.
    const archive = walletRow(page, "Spare").getByRole("button", { name: "Archive" });
    await archive.focus();
    await page.keyboard.press("Enter");
    const confirm = page.getByRole("dialog", { name: "Archive “Spare”?" });
    const bodyTurns = await countBodyTurns(page);
    await confirm.getByRole("button", { name: "Archive", exact: true }).press("Enter");
    await walletRow(page, "Spare").waitFor({ state: "detached" });
    await assertFocused(page, walletRow(page, "Tin").getByRole("button", { name: "Tin", exact: true }), "Tin, the row after the archived one");
    assert.equal(await bodyTurns(), 0, "turns with the focus on the body");

    // The palette's Go to: the new page's heading has the focus.
    await page.keyboard.press("Control+k");
    await page.keyboard.type("go map");
    await page.keyboard.press("Enter");
    await assertFocused(page, main(page).getByRole("heading", { name: "Map", level: 1 }), "the Map's heading");
    // The Map's search has a name of its own.
    await main(page).getByLabel("Search wallets, UTXOs, addresses", { exact: true }).waitFor();
    assert.deepEqual(await problems(), []);
  }, { skip });

  journey(`the public-server question gives the focus back to Sync, which keeps it while the agreed sync runs (${at})`, async ({ page, host, open, problems }) => {
    await unlockVault(host);
    await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
    // The fixture server named by its IPv4-mapped form, which counts as someone else's.
    await host.invoke("add_node_config", {
      input: { kind: "electrum", label: "Mapped", host: "::ffff:127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
    });
    await page.setViewportSize(size);
    await open("/portfolio");
    const sync = walletRow(page, "Cold").getByRole("button", { name: "Sync" });
    await untilEnabled(sync, "Cold's Sync");
    await sync.focus();
    const question = "Sync through a server that isn't yours?";
    await page.keyboard.press("Enter");
    await escapeFrom(page, question);
    await assertFocused(page, sync, "Cold's Sync after the question was closed");

    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: question, exact: true });
    await dialog.getByRole("checkbox").press("Space");
    const agree = dialog.getByRole("button", { name: "Sync through this server" });
    await untilEnabled(agree, "Sync through this server");
    const gate = await holdCommand(page, "sync_wallet");
    await agree.press("Enter");
    await dialog.waitFor({ state: "hidden" });
    await gate.held();
    const during = await focusOnceBusy(page, sync);
    assert.deepEqual([during.name, during.disabled, during.ring], ["Sync", "true", ""], `the focus while the agreed sync runs: ${JSON.stringify(during)}`);
    await assertFocused(page, sync, "Cold's Sync while the agreed sync runs");
    await gate.release();
    await page.getByText("Synced Cold", { exact: true }).first().waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-disabled") === null);
    await assertFocused(page, sync, "Cold's Sync after the agreed sync");
    assert.deepEqual(await problems(), []);
  }, { skip });

  journey(`Generate plan and a settings switch keep the focus while their command runs and after (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    await open("/spend");
    await page.getByRole("combobox").click();
    await page.getByRole("option", { name: "Cold" }).click();
    await page.getByLabel("Destination address").fill(OUTSIDER);
    await page.getByLabel("Amount (BTC)").fill("0.0001");
    await page.getByLabel("Fee rate (sat/vB)").fill("2");
    const generate = main(page).getByRole("button", { name: "Generate plan" });
    await untilEnabled(generate, "Generate plan");
    await generate.focus();
    await assertFocused(page, generate, "Generate plan, before it is pressed");
    const button = main(page).locator("button", { hasText: /Generate plan|Building plan…/ });
    const plan = await holdCommand(page, "plan_spend");
    await page.keyboard.press("Enter");
    await plan.held();
    const building = await focusOnceBusy(page, button);
    assert.deepEqual([building.name, building.disabled, building.ring], ["Building plan…", "true", ""], `the focus while the plan is built: ${JSON.stringify(building)}`);
    await page.keyboard.press("Enter"); // ignored while busy
    await plan.release();
    await page.getByText("Plan ready", { exact: true }).first().waitFor();
    assert.equal(await plan.count(), 1, "plans asked for");
    await page.waitForFunction(() => !document.querySelector("main button[aria-disabled]"));
    await assertFocused(page, button, "Generate plan");
    assert.equal((await focusOf(page)).name, "Generate plan");

    // A switch that saves at once is a button too.
    await open("/settings");
    const daily = main(page).getByRole("switch", { name: "Save one snapshot a day" });
    await daily.focus();
    const saving = await holdCommand(page, "set_preference");
    await untilEnabled(daily, "the switch");
    await assertFocused(page, daily, "the switch before it is pressed");
    await page.keyboard.press("Space");
    await saving.held();
    const during = await focusOnceBusy(page, daily);
    assert.deepEqual([during.name, during.disabled, during.ring], ["Save one snapshot a day", "true", ""], `the focus while the switch saves: ${JSON.stringify(during)}`);
    await saving.release();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-checked") === "true" && !document.activeElement.hasAttribute("aria-disabled"));
    await assertFocused(page, daily, "the switch after it saved");
    assert.deepEqual(await problems(), []);
  }, { skip });
}

journey("a toast closed from the keyboard while a Sync runs gives the focus back to that Sync, still busy", async ({ page, host, open, problems }) => {
  await setUp(host, fixture);
  await page.setViewportSize(SIZES[0]);
  await open("/portfolio");
  const toast = page.locator("li[data-variant]");
  const spare = walletRow(page, "Spare").getByRole("button", { name: "Sync" });
  await spare.waitFor();
  // Spare's toast leaves 4 s after it came, so the page's clock stands still from before it comes until
  // Cold's own toast has come.
  await pauseClock(page);
  await spare.click();
  await settle(page, () => toast.filter({ hasText: "Synced Spare" }).isVisible(), "Spare's toast");
  // Cold's Sync pressed by keyboard keeps the focus while its command is held; from there F8 and Tab reach
  // Spare's toast, whose Close is pressed.
  const sync = walletRow(page, "Cold").getByRole("button", { name: "Sync" });
  const busy = (el) => el.disabled || el.getAttribute("aria-disabled") === "true";
  await settle(page, async () => !(await sync.evaluate(busy)), "Cold's Sync to take presses");
  await sync.focus();
  const gate = await holdCommand(page, "sync_wallet");
  await page.keyboard.press("Enter");
  await settle(page, async () => (await gate.count()) > 0, "the page asking for sync_wallet");
  await settle(page, () => sync.evaluate(busy), "Cold's Sync to show that it runs");
  await page.keyboard.press("F8");
  const close = toast.getByRole("button", { name: "Close" });
  const closeFocused = () => close.evaluate((c) => c === document.activeElement);
  for (let i = 0; i < 3 && !(await closeFocused()); i++) await page.keyboard.press("Tab");
  assert.ok(await closeFocused(), `the toast's Close has the focus, not ${JSON.stringify(await focusOf(page))}`);
  await page.keyboard.press("Enter");
  await settle(page, async () => (await toast.count()) === 0 && page.evaluate(() => !document.activeElement?.closest("[data-toast-pile]")), "the toast to go");
  const during = { ...(await focusOf(page)), ring: await ringOnStoppedClock(page) };
  assert.deepEqual([during.name, during.disabled, during.ring], ["Sync", "true", ""], `the focus once the toast closed: ${JSON.stringify(during)}`);
  await gate.release();
  await settle(page, () => page.getByText("Synced Cold", { exact: true }).first().isVisible(), "Cold's toast");
  await page.clock.resume();
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-disabled") === null);
  await assertFocused(page, sync, "Cold's Sync after it ran");
  assert.equal(await gate.count(), 1, "syncs started");
  assert.deepEqual(await problems(), []);
}, { skip });
