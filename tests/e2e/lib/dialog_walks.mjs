// The long walks round every dialog, each a journey at one window size, so that each size is a test of its
// own: a dialog keeps what matters in view while Tab and Shift+Tab go round it and its body scrolls, and
// Tab and Shift+Tab go round it, every stop ringed. Each takes `fixture`, the "spendcheck" chain's server,
// and `skip` from its file.
import { assert, journey } from "./app.mjs";
import { focusOf, ringProblem, roundProblem, tabStopsWithRings } from "./focus.mjs";
import { badRings, setUp, visitEachDialog, visitImportHelp } from "./focus_journeys.mjs";
import { roomProblems } from "./room.mjs";

// wholly inside the window and inside every box around it that cuts off what overflows it; the dialog itself
// when it scrolls as a whole; and each box in it that scrolls sideways. Runs in the page.
function dialogPartsHidden(dialog, focus) {
  const cuts = (el) => getComputedStyle(el).overflowY !== "visible";
  const scrollers = [...dialog.querySelectorAll("*")].filter(cuts);
  const own = [dialog.querySelector("h2"), ...[...dialog.querySelectorAll("button")].filter((b) => !scrollers.some((s) => s.contains(b)))];
  if (focus && dialog.contains(document.activeElement) && document.activeElement !== dialog) own.push(document.activeElement);
  const inside = (r, box) => r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5 && r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
  const hidden = own
    .filter((el) => {
      const r = el.getBoundingClientRect();
      if (!inside(r, { top: 0, left: 0, bottom: innerHeight, right: innerWidth })) return true;
      for (let box = el.parentElement; box && dialog.contains(box); box = box.parentElement) {
        const b = box.getBoundingClientRect();
        const client = { top: b.top + box.clientTop, left: b.left + box.clientLeft };
        if (cuts(box) && !inside(r, { ...client, bottom: client.top + box.clientHeight, right: client.left + box.clientWidth })) return true;
      }
      return false;
    })
    .map((el) => `${el === document.activeElement ? "focused " : ""}${el.getAttribute("aria-label") || el.textContent.trim()}`);
  if (dialog.scrollHeight > dialog.clientHeight + 1) hidden.push("(the whole dialog scrolls)");
  for (const el of [dialog, ...dialog.querySelectorAll("*")]) {
    if (["auto", "scroll"].includes(getComputedStyle(el).overflowX) && el.scrollWidth > el.clientWidth)
      hidden.push(`(${el === dialog ? "the dialog" : el.tagName.toLowerCase()} scrolls sideways: ${el.scrollWidth} in ${el.clientWidth})`);
  }
  return hidden;
}

// Scrolls every box in the dialog that scrolls, and the dialog, to its end.
const scrollToEnd = (dialog) => [dialog, ...dialog.querySelectorAll("*")].forEach((el) => (el.scrollTop = el.scrollHeight));

// Presses `key` from the control that has the focus in the dialog named `name` until the focus comes back
// to it, wrapping round the dialog, and answers what of the dialog could not be seen at each stop (see
// dialogPartsHidden), the focused control among it.
async function hiddenOnTheWayRound(page, name, key) {
  const dialog = page.getByRole("dialog", { name, exact: true });
  await dialog.evaluate(() => (window.__start = document.activeElement));
  const hidden = [];
  for (let i = 1; i <= 40; i++) {
    await page.keyboard.press(key);
    hidden.push(...(await dialog.evaluate(dialogPartsHidden, true)).map((part) => `"${name}" after ${key} ${i}: ${part}`));
    if (await page.evaluate(() => document.activeElement === window.__start)) return hidden;
  }
  return [...hidden, `"${name}": ${key} never came back to where it started`];
}

// Every dialog opens with its focused control in view and keeps it in view while it scrolls, at `size`.
export function dialogsInViewJourney(size, fixture, skip) {
  const at = `${size.width}x${size.height}`;
  journey(`every dialog opens with its focused control in view, keeps its header, buttons and the control Tab or Shift+Tab reaches in view while its body scrolls, uses the window's height and keeps its controls clear of its scroll bar, and never scrolls sideways (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host, fixture);
    await page.setViewportSize(size);
    const hidden = [];
    const check = async (name) => {
      const dialog = page.getByRole("dialog", { name, exact: true });
      await dialog.waitFor();
      hidden.push(...(await dialog.evaluate(dialogPartsHidden, true)).map((part) => `"${name}": ${part}`));
      await dialog.evaluate(scrollToEnd);
      hidden.push(...(await dialog.evaluate(dialogPartsHidden, false)).map((part) => `"${name}" scrolled to its end: ${part}`));
      // Round the dialog from its end, through the wraps from its last control to its first and back.
      for (const key of ["Tab", "Shift+Tab"]) hidden.push(...(await hiddenOnTheWayRound(page, name, key)));
      hidden.push(...(await dialog.evaluate(roomProblems)).map((part) => `"${name}": ${part}`));
    };
    await visitEachDialog(page, open, async (name) => {
      await check(name);
      if (name === "Add a wallet") await visitImportHelp(page, check);
      if (name === "Add node connection") {
        // Bitcoin Core's sign-in makes it the tallest dialog.
        await page.getByRole("dialog", { name }).getByRole("combobox", { name: "Type" }).click();
        await page.getByRole("option", { name: "Bitcoin Core RPC" }).click();
        await page.getByRole("dialog", { name }).getByLabel(".cookie file path").waitFor();
        await check(name);
      }
    });
    assert.deepEqual(hidden, []);
    assert.deepEqual(await problems(), []);
  }, { skip, timeout: 600000 });
}

// Tab and Shift+Tab go round every dialog, two laps each way, at `size`.
export function dialogLapsJourney(size, fixture, skip) {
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
