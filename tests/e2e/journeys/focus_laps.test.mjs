// Tab and Shift+Tab go round every dialog, at the smallest window and a common one, every stop ringed, the
// wraps after a click too. Wallets sync from the "spendcheck" chain of tests/fixtures on 127.0.0.1.
import { assert, journey, shellMissing } from "../lib/app.mjs";
import { electrumFixtureForFile } from "../lib/electrum.mjs";
import { focusOf, ringProblem, roundProblem, tabStopsWithRings } from "../lib/focus.mjs";
import { badRings, setUp, SIZES, visitEachDialog, visitImportHelp } from "../lib/focus_journeys.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });

for (const size of [SIZES[0], { width: 1024, height: 640 }]) {
  const at = `${size.width}x${size.height}`;
  journey(`Tab and Shift+Tab go round every dialog, two laps each way, every stop ringed, the wraps after a click too (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    const bad = [];
    const round = async (name) => {
      const dialog = page.getByRole("dialog", { name, exact: true });
      await dialog.waitFor();
      const forward = await tabStopsWithRings(page, { laps: 2, inside: '[role="dialog"]' });
      const backward = await tabStopsWithRings(page, { key: "Shift+Tab", laps: 2, inside: '[role="dialog"]' });
      bad.push(...badRings(`"${name}"`, [...forward, ...backward]));
      const both = roundProblem(forward, backward);
      if (both) bad.push(`"${name}": ${both}`);
      // A click on the dialog's text gives the focus to the dialog itself: Shift+Tab from there goes round to
      // its last stop, its Close, and Tab from that to the stop after it on Tab's way round, each showing its ring.
      const cycle = forward.filter((s) => s.lap === 1).map((s) => s.id);
      const idOf = (el) => window.__stopIds.get(el);
      const close = await dialog.getByRole("button", { name: "Close", exact: true }).last().evaluate(idOf);
      const ends = { "Shift+Tab": close, Tab: cycle[(cycle.indexOf(close) + 1) % cycle.length] };
      await dialog.getByRole("heading", { name, exact: true }).click();
      for (const key of ["Shift+Tab", "Tab"]) {
        await page.keyboard.press(key);
        const reached = { ...(await focusOf(page)), ring: await page.evaluate(ringProblem) };
        bad.push(...badRings(`"${name}" after a click, ${key}`, [reached]));
        if ((await page.evaluate(() => window.__stopIds.get(document.activeElement))) !== ends[key]) {
          bad.push(`"${name}" after a click: ${key} reached ${reached.tag} "${reached.name}"`);
        }
      }
    };
    await visitEachDialog(page, open, async (name) => {
      await round(name);
      if (name === "Add a wallet") await visitImportHelp(page, round);
    });
    assert.deepEqual(bad, []);
    assert.deepEqual(await problems(), []);
  }, { skip, timeout: 600000 });
}
