// Every text can be read whole, as the window shows no tooltips: on every page, at the smallest window and
// wider ones, with long names and a large balance, no text is cut short (by an ellipsis, a clamp to so many
// lines or a box that clips it) and nothing scrolls sideways (a table, the main area).
import { assert, journey, shellMissing } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { setUp } from "../lib/focus_journeys.mjs";
import { unreadable } from "../lib/readable.mjs";
import { manual } from "../lib/wallets.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });

const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];
const WIDTHS = [[1024, 640], [1280, 800], [1440, 900], [1920, 1080]];

journey("every page shows its texts whole at every window size, with long names and a large balance", async ({ page, host, open, problems }) => {
  const cold = await setUp(host, fixture);
  const long = "Retirement savings with the family office, second key in the bank's deposit box";
  const held = manual(long, "retirement", 1_800_050_000_000);
  await host.invoke("add_wallet", { input: { ...held.input, risk_level: "medium" } });
  await host.invoke("add_wallet", manual("Pension", "retirement", 150_000_000));
  await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Savings kept on the hardware wallet in the home safe, never synced");
  await host.invoke("create_address_list", { name: "Copied from the phone wallet my sister set up for me in 2021", network: "regtest" });
  await host.invoke("set_balance_alert", { walletId: cold.id, thresholdSats: 1_800_050_000_000 });

  // Then the smallest window again with amounts in sats, their longest form.
  const found = [];
  for (const [width, height, unit] of [...WIDTHS, [1024, 640, "sats"]]) {
    if (unit) await host.invoke("set_preference", { key: "display_unit", value: unit });
    await page.setViewportSize({ width, height });
    for (const route of ROUTES) {
      await open(route);
      await page.getByRole("heading", { level: 1 }).waitFor();
      await page.waitForLoadState("networkidle");
      await page.waitForFunction(() => !document.querySelector("main .animate-pulse"));
      for (const problem of await page.evaluate(unreadable)) found.push(`${width}x${height}${unit ? ` in ${unit}` : ""} ${route}: ${problem}`);
    }
  }
  assert.deepEqual(found, []);
  assert.deepEqual(await problems(), []);
}, { skip, timeout: 300000 });
