// The front-end frame: the shell loads under the policy, its navigation, unknown routes and toasts.
import { assert, journey, PASSPHRASE, pauseClock, shellMissing, unlockVault } from "../lib/app.mjs";

const NAVIGATION = [
  "Today", "Portfolio", "Health", "Security", "Privacy", "Inheritance",
  "Receive", "Coins", "Spend", "Map", "Node", "Settings",
];

const skip = await shellMissing();

journey("the shell loads with no policy violation and lists the twelve screens in order", async ({ page, host, open, problems }) => {
  await unlockVault(host);
  await open("/");
  const nav = page.getByRole("navigation", { name: "Main" });
  await nav.getByRole("link", { name: "Settings" }).waitFor();
  const labels = (await nav.getByRole("link").allInnerTexts()).map((s) => s.trim());
  assert.deepEqual(labels, NAVIGATION);
  assert.deepEqual(await problems(), []);
}, { skip });

journey("an unknown route goes to Today", async ({ page, host, open }) => {
  await unlockVault(host);
  await open("/no-such-screen");
  await page.waitForFunction(() => window.location.hash === "#/");
  // The link is marked current once the router has settled on the new route.
  await page.getByRole("navigation", { name: "Main" }).locator('a[aria-current="page"]', { hasText: "Today" }).waitFor();
}, { skip });

journey("toasts keep the newest three", async ({ page, open }) => {
  // Each toast goes a few seconds after it appears, which on a loaded machine can be before the next
  // one is up: the page's clock stands still once the form is up, so only the limit takes toasts away.
  await page.clock.install();
  await open("/");
  await page.getByRole("button", { name: "Create vault" }).waitFor();
  await pauseClock(page, 60_000);
  // Every set-up fails, as on a full disk, and leaves no vault: the page stays at its form and toasts each failure.
  await page.route("**/__invoke/vault_init", (route) =>
    route.fulfill({ contentType: "application/json", body: JSON.stringify({ err: "database or disk is full" }) }));
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByLabel("Confirm passphrase").fill(PASSPHRASE);
  const create = page.getByRole("button", { name: "Create vault" });
  const toasts = page.locator("li[data-variant]");
  for (let i = 1; i <= 5; i++) {
    await create.click();
    // Busy, the pressed button is disabled, or only marked so while it keeps the focus.
    await page.waitForFunction(() => {
      const submit = document.querySelector("button[type=submit]");
      return !submit?.disabled && submit?.getAttribute("aria-disabled") !== "true";
    });
    await page.waitForFunction((n) => document.querySelectorAll("li[data-variant]").length === n, Math.min(i, 3));
  }
  assert.equal(await toasts.count(), 3);
  assert.deepEqual(await toasts.locator("div.grid > :first-child").allInnerTexts(), Array(3).fill("Could not create vault"));
  assert.equal(await toasts.first().getAttribute("data-variant"), "destructive");
}, { skip });


journey("a new page starts at its top, wherever the last one was scrolled to", async ({ page, host, open }) => {
  await unlockVault(host);
  await page.setViewportSize({ width: 1024, height: 600 });
  await open("/settings");
  await page.getByRole("heading", { name: "Settings" }).waitFor();
  const main = page.locator("main");
  await page.getByRole("button", { name: "Erase all data…" }).scrollIntoViewIfNeeded();
  await page.waitForFunction(() => document.querySelector("main").scrollTop > 300);
  await page.getByRole("navigation", { name: "Main" }).getByRole("link", { name: "Today" }).click();
  await page.getByRole("heading", { name: "Today", exact: true }).waitFor();
  // Today is taller than the window here once its sections are in, so a kept position would show.
  await page.waitForFunction(() => {
    const m = document.querySelector("main");
    return m.scrollHeight - m.clientHeight > 300;
  });
  assert.equal(await main.evaluate((m) => m.scrollTop), 0);
}, { skip });
