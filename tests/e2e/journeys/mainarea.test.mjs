// The main area by keyboard alone, at the smallest window and a common large one: the keys that scroll a
// page (Page Down, Space, the arrows, End, Home) reach it while the sidebar item just pressed keeps the
// focus, and it is a named stop of the Tab key that shows the ring, so a page with no control low down
// (Privacy) still shows all of itself. On every page End brings its end into view. The real window's
// twin of this is the smoke test tests/smoke/desktop_keys.sh.
import { assert, journey, shellMissing, unlockVault } from "../lib/app.mjs";

const skip = await shellMissing();
const SIZES = [
  { width: 1024, height: 768 },
  { width: 1440, height: 900 },
];
const PAGES = ["Today", "Portfolio", "Health", "Security", "Privacy", "Inheritance", "Receive", "Coins", "Spend", "Map", "Node", "Settings"];

const sidebarLink = (page, name) => page.getByRole("navigation", { name: "Main" }).getByRole("link", { name, exact: true });
const focusedName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el === document.body ? "body" : `${el.tagName.toLowerCase()} ${el.getAttribute("aria-label") ?? el.textContent.trim()}`;
  });
const scrollTop = (page) => page.locator("main").evaluate((m) => m.scrollTop);

// Waits until the page has come in: its heading shown and the main area's height the same over five looks
// in a row (its sections load one by one).
async function pageSettled(page, heading) {
  await page.locator("main").getByRole("heading", { name: heading, level: 1 }).waitFor();
  await page.waitForFunction(
    () => {
      const m = document.querySelector("main");
      const seen = (window.__heights ??= []);
      seen.push(m.scrollHeight);
      return seen.length >= 5 && seen.slice(-5).every((h) => h === m.scrollHeight);
    },
    null,
    { polling: 100 },
  );
  await page.evaluate(() => delete window.__heights);
}

// Presses `key` and waits until the main area is scrolled `where`: "top", "end", "off the end", or "down"
// (off the top); fails naming the key and the position it stayed at.
async function scrolls(page, key, where, what) {
  await page.keyboard.press(key);
  // The next key waits for this one's scroll to end: one pressed while it runs may be overtaken by it.
  await page.evaluate(() => (window.__tops = []));
  try {
    await page.waitForFunction(
      (w) => {
        const m = document.querySelector("main");
        const tops = window.__tops;
        tops.push(m.scrollTop);
        if (tops.length < 4 || !tops.slice(-4).every((t) => t === m.scrollTop)) return false;
        const atEnd = m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
        if (w === "top") return m.scrollTop === 0;
        if (w === "end") return atEnd;
        if (w === "off the end") return !atEnd;
        return m.scrollTop > 0;
      },
      where,
      { timeout: 30000, polling: 50 },
    );
  } catch {
    assert.fail(`${key} (${what}) left the main area at ${await scrollTop(page)}, focus on ${await focusedName(page)}`);
  }
}

// From the top, each key that scrolls down moves the main area; from its end, each key that scrolls up.
async function checkScrollKeys(page, what) {
  for (const key of ["PageDown", "Space", "ArrowDown"]) {
    await scrolls(page, key, "down", what);
    await scrolls(page, "Home", "top", what);
  }
  for (const key of ["PageUp", "Shift+Space", "ArrowUp"]) {
    await scrolls(page, "End", "end", what);
    await scrolls(page, key, "off the end", what);
  }
  await scrolls(page, "Home", "top", what);
}

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;

  journey(`every part of the main area comes into view by keyboard alone (${at})`, async ({ page, host, open, problems }) => {
    await unlockVault(host);
    for (let i = 1; i <= 8; i++) {
      await host.invoke("add_wallet", {
        input: { name: `Jar ${i}`, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 1000 * i },
      });
    }
    await page.setViewportSize(size);
    await open("/");
    // The keyboard starts at Today's heading; Shift+Tab walks back to the sidebar's Privacy.
    await page.waitForFunction(() => document.activeElement?.matches("main h1"));
    const privacy = sidebarLink(page, "Privacy");
    const stops = [];
    for (let i = 0; i < 20 && !(await privacy.evaluate((a) => a === document.activeElement)); i++) {
      await page.keyboard.press("Shift+Tab");
      stops.push(await focusedName(page));
    }
    assert.equal(stops.at(-1), "a Privacy", `Shift+Tab from Today's heading met ${JSON.stringify(stops)}`);
    assert.equal(stops[0], "main Today page", "the main area is the stop before its heading");

    await page.keyboard.press("Enter");
    await pageSettled(page, "Privacy");
    const overflow = await page.locator("main").evaluate((m) => m.scrollHeight - m.clientHeight);
    assert.ok(overflow > 50, `Privacy is taller than the window at ${at} (by ${overflow} px)`);
    assert.equal(await scrollTop(page), 0);
    // While the sidebar item keeps the focus, the page's keys scroll the main area.
    await checkScrollKeys(page, "from the sidebar");
    assert.equal(await focusedName(page), "a Privacy", "the sidebar item keeps the focus");

    // Tab from the sidebar reaches the main area itself, named and ringed, where the same keys scroll it.
    for (let i = 0; i < 20 && !(await page.evaluate(() => document.activeElement?.matches("main"))); i++) {
      await page.keyboard.press("Tab");
    }
    assert.equal(await focusedName(page), "main Privacy page");
    const ring = await page.locator("main").evaluate((m) => {
      const s = getComputedStyle(m);
      return m.matches(":focus-visible") && (s.boxShadow !== "none" || (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0));
    });
    assert.ok(ring, "the main area shows the ring");
    await checkScrollKeys(page, "on the main area");

    // Every page, opened with Enter on its sidebar item, shows its end after End and its start after Home.
    for (const name of PAGES) {
      await sidebarLink(page, name).focus();
      await page.keyboard.press("Enter");
      await pageSettled(page, name);
      assert.equal(await scrollTop(page), 0, `${name} opens at its top`);
      await scrolls(page, "End", "end", `on ${name}`);
      await scrolls(page, "Home", "top", `on ${name}`);
      assert.equal(await focusedName(page), `a ${name}`);
    }
    assert.deepEqual(await problems(), []);
  }, { skip, timeout: 240000 });
}
