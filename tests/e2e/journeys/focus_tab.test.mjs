// Tab through the pages: Portfolio meets only named stops at the smallest window and a common large one, and
// every stop of every page and of the toasts shows the application's ring, Shift+Tab going round as Tab
// does. Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { assert, journey, PASSPHRASE, pauseClock, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { focusOf, ringProblem, roundProblem, tabStopsWithRings } from "../lib/focus.mjs";
import { badRings, escapeFrom, main, setUp, SIZES, walletRow } from "../lib/focus_journeys.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;
  journey(`Tab through Portfolio meets only named stops (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    await open("/portfolio");
    await main(page).getByRole("list", { name: "Custody types" }).waitFor();
    await walletRow(page, "Tin").waitFor();
    await main(page).getByRole("switch", { name: "Show archived" }).focus();
    const stops = [await focusOf(page)];
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press("Tab");
      const f = await focusOf(page);
      if (!f.inMain) break;
      stops.push(f);
    }
    const unnamed = stops.filter((f) => f.name === "");
    assert.deepEqual(unnamed, [], `stops without a name among ${JSON.stringify(stops.map((f) => f.name))}`);
    assert.ok(stops.some((f) => f.name === "Tin"), "Tab reaches the last row");
    assert.deepEqual(await problems(), []);
  }, { skip });
}

// Every page, with the sidebar and the header around it (and the Receive page's tabs each).
const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];
journey("every Tab stop of every page and toast shows the application's ring, and Shift+Tab goes round each page as Tab does (1024x768)", async ({ page, host, open, problems }) => {
  await page.setViewportSize(SIZES[0]);
  await page.clock.install();
  const bad = [];
  let count = 0;
  const walk = async (where, options) => {
    const stops = await tabStopsWithRings(page, options);
    count += stops.length;
    bad.push(...badRings(where, stops));
    return stops;
  };
  // The vault's screens: set-up, then unlocking.
  await open("/");
  await page.getByRole("heading", { name: "Create your vault" }).waitFor();
  await walk("set-up");
  await setUp(host, fixture);
  await host.invoke("vault_lock");
  await page.reload();
  await page.getByRole("heading", { name: "Unlock Pelto" }).waitFor();
  await walk("unlock");
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.keyboard.press("Enter");
  await main(page).getByRole("heading", { level: 1 }).waitFor();

  // Each page round by Tab, then by Shift+Tab, which meets the same stops the other way.
  for (const route of ROUTES) {
    await open(route);
    await main(page).getByRole("heading", { level: 1 }).waitFor();
    await page.waitForLoadState("networkidle");
    const round = roundProblem(await walk(route), await walk(route, { key: "Shift+Tab" }));
    if (round) bad.push(`${route}: ${round}`);
  }
  // The palette's field, which holds the focus while it is open.
  await page.keyboard.press("Control+k");
  await page.getByRole("dialog", { name: "Command palette" }).waitFor();
  bad.push(...badRings("the palette", [{ ...(await focusOf(page)), ring: await page.evaluate(ringProblem) }]));
  await escapeFrom(page, "Command palette");

  // The toasts, a failure's among them, reached by F8. Each leaves 4 s after it came, F8 or not, so the
  // page's clock stands still from before they come until the walk through them has ended.
  await open("/receive?tab=saved");
  const shop = main(page).locator('[aria-label="Shop"]');
  await shop.getByRole("button", { name: "Settings" }).click();
  await pauseClock(page);
  await shop.getByLabel("Name", { exact: true }).fill("");
  await shop.getByRole("button", { name: "Save" }).click();
  const toast = (title) => page.locator("li[data-variant]", { hasText: title });
  await toast("Couldn't save").waitFor();
  await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name: "Portfolio" }).click();
  await walletRow(page, "Spare").getByRole("button", { name: "Sync" }).click();
  await toast("Synced Spare").waitFor();
  await page.keyboard.press("F8");
  const stops = await walk("the toasts", { inside: "[data-toast-pile]", clockStopped: true });
  await page.clock.resume();
  assert.ok(stops.filter((s) => s.name === "Close").length >= 2, `the toasts' stops: ${JSON.stringify(stops.map((s) => s.name))}`);

  assert.ok(count > 300, `${count} stops met`);
  assert.deepEqual(bad, []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 600000 });
