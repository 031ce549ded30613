// Toasts and long texts in the windows people use: nothing moves when a toast comes or goes (a click
// aimed at a control must land on it), at the end of a page or in an open dialog a toast lies over no
// control, a txid in a toast or in an error under its card wraps inside its box, and Escape closes the
// dialog the focus is in rather than a toast that came after it. The wallets sync from the "handout" chain
// of tests/fixtures.
import { assert, journey, PASSPHRASE, pauseClock, settle, shellMissing, until } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { ringOnStoppedClock } from "../lib/focus.mjs";
import { controlsThroughToasts } from "../lib/room.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("handout", { skip });
const KEY =
  "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const TXID = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";

const addFixtureServer = (host) =>
  host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });

// The controls a toast lies over, each named by its label: [] when every toast leaves them clear. Only
// the part of a control on show counts (a scroller or the window may clip it), and while a dialog is
// open only its own controls can take a click. It looks once the page has drawn its latest layout.
async function controlsUnderToasts() {
  await new Promise((drawn) => {
    const observer = new ResizeObserver(() => drawn(observer.disconnect()));
    observer.observe(document.documentElement);
  });
  const toasts = [...document.querySelectorAll("li[data-variant]")].map((t) => t.getBoundingClientRect());
  const dialogs = document.querySelectorAll('[role="dialog"]');
  const scope = dialogs.length ? dialogs[dialogs.length - 1] : document;
  const onShow = (el) => {
    let { left, top, right, bottom } = el.getBoundingClientRect();
    [left, top, right, bottom] = [Math.max(left, 0), Math.max(top, 0), Math.min(right, innerWidth), Math.min(bottom, innerHeight)];
    for (let a = el.parentElement; a; a = a.parentElement) {
      if (getComputedStyle(a).overflow === "visible") continue;
      const clip = a.getBoundingClientRect();
      [left, top, right, bottom] = [Math.max(left, clip.left), Math.max(top, clip.top), Math.min(right, clip.right), Math.min(bottom, clip.bottom)];
    }
    return { left, top, right, bottom };
  };
  const controls = scope.querySelectorAll('button, a[href], input, select, textarea, [role="button"], [role="combobox"], [role="tab"]');
  return [...controls]
    .filter((c) => !c.disabled && !c.closest("li[data-variant]") && getComputedStyle(c).visibility === "visible")
    .filter((c) => {
      const part = onShow(c);
      if (part.right - part.left < 2 || part.bottom - part.top < 2) return false;
      return toasts.some((t) => t.left < part.right && part.left < t.right && t.top < part.bottom && part.top < t.bottom);
    })
    .map((c) => c.getAttribute("aria-label") || c.textContent.trim() || c.outerHTML.slice(0, 80));
}

// Whether a click at the centre of the element reaches it.
const reachable = (el) => {
  const box = el.getBoundingClientRect();
  return el.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
};

// Whether each toast's title line, oldest first, can be read where it lies: the points along the middle of
// the line, from its start to its end, show the title, hit-tested as though the toasts took the pointer
// (they let it through). Answers each title's text and whether it can.
function titlesInView() {
  const toasts = [...document.querySelectorAll("li[data-variant]")];
  for (const t of toasts) t.style.pointerEvents = "auto";
  const read = toasts.map((t) => t.querySelector("div.grid > :first-child")).map((title) => {
    const box = title.getBoundingClientRect();
    const y = box.top + box.height / 2;
    return [title.textContent, [0.02, 0.5, 0.98].every((f) => title.contains(document.elementFromPoint(box.left + box.width * f, y)))];
  });
  for (const t of toasts) t.style.pointerEvents = "";
  return read;
}

// The titles of the toasts that show less than their whole title and text (cut short at their foot or side).
function cutShort() {
  return [...document.querySelectorAll("li[data-variant]")]
    .filter((t) => [t, ...t.querySelectorAll("div.grid > *")].some((p) => p.scrollHeight > p.clientHeight + 1 || p.scrollWidth > p.clientWidth + 1))
    .map((t) => t.querySelector("div.grid > :first-child").textContent.slice(0, 60));
}

// From now on, records in `window.focusFell` each change of the page after which the focus is on its body.
function watchFocus() {
  const fell = (window.focusFell = []);
  new MutationObserver(() => {
    if (document.activeElement === document.body || document.activeElement === null) fell.push(document.body.innerText.slice(-80));
  }).observe(document.body, { childList: true, subtree: true, attributes: true });
}

// The title of the toast whose Close holds the focus, or what holds it otherwise.
const focused = () => {
  const on = document.activeElement;
  if (on?.getAttribute("aria-label") === "Close" && on.closest("li[data-variant]"))
    return `Close of ${on.closest("li").querySelector("div.grid > :first-child").textContent}`;
  return on === document.body ? "body" : on?.getAttribute("aria-label") || on?.textContent.trim() || on?.tagName;
};

const toast = (page, title) => page.locator("li[data-variant]", { hasText: title });
const shown = async (locator) => (await locator.count()) > 0 && locator.first().isVisible();

// Starts watching the place of every control of the page, of the sidebar and of any dialog: now, then each
// frame until `count` toasts have come and all have gone. `window.placeWatch` then says done, with each
// control that moved, where it was and where it went.
function watchPlaces(count = 1) {
  const selector = 'button, a[href], input, select, textarea, [role="button"], [role="combobox"], [role="tab"]';
  const name = (c) => c.getAttribute("aria-label") || c.textContent.trim() || c.outerHTML.slice(0, 80);
  const first = new Map();
  const moved = new Map();
  const watch = (window.placeWatch = { done: false, moved: [] });
  const toastsSeen = new Set();
  const frame = () => {
    for (const c of document.querySelectorAll(selector)) {
      if (c.closest("li[data-variant]")) continue;
      const { left, top, right, bottom } = c.getBoundingClientRect();
      const place = [left, top, right, bottom].map(Math.round).join(",");
      if (!first.has(c)) first.set(c, place);
      else if (first.get(c) !== place && !moved.has(c)) moved.set(c, `${name(c)}: ${first.get(c)} -> ${place}`);
    }
    const toasts = document.querySelectorAll("li[data-variant]");
    for (const t of toasts) toastsSeen.add(t);
    if (toastsSeen.size >= count && toasts.length === 0) Object.assign(watch, { done: true, moved: [...moved.values()] });
    else requestAnimationFrame(frame);
  };
  frame();
}

// The controls that moved while `act` brought `count` toasts that came and went.
async function movesWhile(page, act, count = 1) {
  await page.evaluate(watchPlaces, count);
  await act();
  return until(() => page.evaluate(() => window.placeWatch.done && window.placeWatch.moved), `${count} toast(s) to come and go`);
}

journey("nothing moves while a toast comes and goes, at the end of a page, near its top and in a dialog", async ({ page, host, context, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await addFixtureServer(host);
  for (const name of ["Cash tin", "Travel purse"]) {
    await host.invoke("add_wallet", {
      input: { name, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
    });
  }
  for (const [kind, name] of [["pkh", "Old legacy"], ["sh-wpkh", "Family vault"], ["wpkh", "Zebra savings"], ["tr", "Travel fund"]]) {
    const wallet = await addFixtureWallet(host, fixture.describe.wallets[kind], name);
    await host.invoke("sync_wallet", { id: wallet.id });
  }
  await open("/portfolio");
  const rows = page.getByTestId("wallet-row");
  await rows.filter({ hasText: "Travel fund" }).waitFor();
  const main = page.locator("main");
  const sync = (name) => rows.filter({ hasText: name }).getByRole("button", { name: "Sync", exact: true });

  // At the end of the list, where the pointer rests on the last rows.
  await main.evaluate((m) => m.scrollTo(0, m.scrollHeight));
  assert.deepEqual(await movesWhile(page, () => sync("Travel fund").click()), [], "moves at the end of Portfolio");
  // Near the top, far from the end of the list.
  await main.evaluate((m) => m.scrollTo(0, 0));
  await sync("Old legacy").scrollIntoViewIfNeeded();
  assert.equal(await main.evaluate((m) => m.scrollTop + m.clientHeight < m.scrollHeight - 50), true, "Portfolio off its end");
  assert.deepEqual(await movesWhile(page, () => sync("Old legacy").click()), [], "moves near the top of Portfolio");
  // A wallet's dialog and the toast of its copy button.
  await rows.filter({ hasText: "Zebra savings" }).getByRole("button", { name: "Zebra savings" }).click();
  const dialog = page.getByRole("dialog", { name: "Zebra savings" });
  const copy = dialog.getByRole("button", { name: "Copy descriptor" });
  assert.deepEqual(await movesWhile(page, () => copy.click()), [], "moves in the wallet's dialog");
  assert.deepEqual(await problems(), []);
}, { skip });

journey("at 1024 by 768 a toast leaves the controls at a page's end and of a dialog clear", async ({ page, host, context, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await page.clock.install();
  await open("/");
  await page.getByLabel("Passphrase", { exact: true }).fill(PASSPHRASE);
  await page.getByLabel("Confirm passphrase").fill(PASSPHRASE);
  await pauseClock(page);
  await page.getByRole("button", { name: "Create vault" }).click();
  const openInheritance = page.getByRole("link", { name: "Open Inheritance" });
  await settle(page, async () => (await shown(toast(page, "Vault created"))) && shown(openInheritance), "Today under its toast");
  await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
  assert.deepEqual(await page.evaluate(controlsUnderToasts), [], "Today's controls at its end under \"Vault created\"");
  await toast(page, "Vault created").getByRole("button", { name: "Close" }).click();
  await page.clock.resume();

  // Portfolio scrolled to the end of its list, where the last wallet is synced from its row.
  await addFixtureServer(host);
  for (const name of ["Cash tin", "Travel purse", "Broker account", "Gift box"]) {
    await host.invoke("add_wallet", {
      input: { name, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
    });
  }
  await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Zebra savings");
  await open("/portfolio");
  await page.reload();
  const last = page.getByTestId("wallet-row").last();
  await last.filter({ hasText: "Zebra savings" }).waitFor();
  await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
  await pauseClock(page);
  const syncLast = last.getByRole("button", { name: "Sync", exact: true });
  await syncLast.click();
  // The row shows what came in, under its toast.
  const balance = `${(fixture.describe.states[0].wallets.wpkh.balance / 1e8).toFixed(8)} BTC`;
  await settle(page, async () => (await shown(toast(page, "Synced Zebra savings"))) && shown(last.getByText(balance)), "the synced row");
  assert.deepEqual(await page.evaluate(controlsUnderToasts), [], "Portfolio's controls under \"Synced Zebra savings\"");
  assert.equal(await syncLast.evaluate(reachable), true, "a click on the last row's Sync reaches it");
  await toast(page, "Synced Zebra savings").getByRole("button", { name: "Close" }).click();
  await page.clock.resume();

  // A refused multisig vault, its dialog scrolled to its buttons: the error toast stays clear of them.
  await page.getByRole("button", { name: "Add wallet" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Add a wallet" });
  await dialog.getByLabel("Name").fill("Family vault");
  await dialog.getByRole("combobox", { name: "Custody type" }).click();
  await page.getByRole("option", { name: "Multisig vault", exact: true }).click();
  for (const [n, key] of [[1, KEY], [2, "xpub-with-a-typo"]]) {
    await dialog.getByLabel(`Cosigner ${n} xpub`).fill(key);
    await dialog.getByLabel(`Cosigner ${n} fingerprint`).fill("aaaaaaaa");
    await dialog.getByLabel(`Cosigner ${n} derivation path`).fill("48'/0'/0'/2'");
  }
  await pauseClock(page);
  const add = dialog.getByRole("button", { name: "Add wallet" });
  await add.click();
  await settle(page, async () => (await shown(toast(page, "Could not save wallet"))) && add.isEnabled(), "the refusal");
  assert.deepEqual(await page.evaluate(controlsUnderToasts), [], "the dialog's controls under \"Could not save wallet\"");
  assert.equal(await add.evaluate(reachable), true, "a click on Add wallet reaches it");

  // Escape closes the dialog that holds the focus, not a toast that came after the dialog opened: the toast
  // leaves in its own time. So too in a wallet's dialog after a copy.
  await add.focus();
  await page.keyboard.press("Escape");
  await settle(page, async () => !(await shown(dialog)), "the Add wallet dialog to close");
  assert.equal(await shown(toast(page, "Could not save wallet")), true, "the refusal after Escape");
  const opener = last.getByRole("button", { name: "Zebra savings", exact: true });
  await opener.focus();
  await page.keyboard.press("Enter");
  const details = page.getByRole("dialog", { name: "Zebra savings" });
  const copyDescriptor = details.getByRole("button", { name: "Copy descriptor" });
  await settle(page, () => shown(copyDescriptor), "the wallet's dialog");
  await copyDescriptor.press("Enter");
  await settle(page, () => shown(toast(page, "Descriptor copied")), "the copy's toast");
  await page.keyboard.press("Escape");
  await settle(page, async () => !(await shown(details)) && (await opener.evaluate((el) => el === document.activeElement)), "the wallet's dialog to close, its opener focused");
  assert.equal(await shown(toast(page, "Descriptor copied")), true, "the copy's toast after Escape");
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("toasts that pile up at the end of Portfolio leave every row's Sync clear, each names the wallet it synced, and each can be read and closed", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await addFixtureServer(host);
  await host.invoke("add_wallet", {
    input: { name: "Cash tin", custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
  });
  const names = ["Old legacy", "Family vault", "Zebra savings", "Travel fund"];
  for (const [i, kind] of ["pkh", "sh-wpkh", "wpkh", "tr"].entries()) await addFixtureWallet(host, fixture.describe.wallets[kind], names[i]);
  await open("/portfolio");
  const rows = page.getByTestId("wallet-row");
  await rows.filter({ hasText: "Travel fund" }).waitFor();
  await page.locator("main").evaluate((m) => m.scrollTo(0, m.scrollHeight));
  await pauseClock(page, 60_000);
  // Sync clicked on the last rows one after another, each once the one before has toasted: every click
  // reaches the row it was aimed at, however many toasts the ones before left.
  const toasts = page.locator("li[data-variant]");
  for (const [i, name] of names.toReversed().entries()) {
    const sync = rows.filter({ hasText: name }).getByRole("button", { name: "Sync", exact: true });
    assert.equal(await sync.evaluate(reachable), true, `a click on ${name}'s Sync reaches it under ${i} toasts`);
    await sync.click();
    await settle(page, async () => (await toasts.count()) === Math.min(i + 1, 3) && sync.isEnabled(), `${name}'s toast`);
  }
  assert.deepEqual(await page.evaluate(controlsUnderToasts), [], "Portfolio's controls under three toasts");
  // Each names the wallet it synced (one sync runs at a time, so the toasts tell which rows were synced).
  const titles = toasts.locator("div.grid > :first-child");
  assert.deepEqual(await titles.allInnerTexts(), ["Synced Zebra savings", "Synced Family vault", "Synced Old legacy"]);
  // Piled, each one's title line can be read without a click, each older one's above the newer; a pointer
  // resting on them leaves them so, and a click on the front one lands on the page under it. The keyboard
  // stands them apart: each can be read whole, and closed.
  const readable = (texts) => texts.map((t) => [t, true]);
  assert.deepEqual(await page.evaluate(titlesInView), readable(await titles.allInnerTexts()), "the titles of the pile");
  const tops = await titles.evaluateAll((all) => all.map((t) => t.getBoundingClientRect().top));
  assert.deepEqual(tops, tops.toSorted((a, b) => a - b), "the older the toast, the higher its title");
  const front = await titles.last().boundingBox();
  await page.mouse.move(front.x + front.width / 2, front.y + front.height / 2);
  assert.deepEqual(await page.evaluate(titlesInView), readable(await titles.allInnerTexts()), "the titles under the pointer");
  assert.deepEqual(await page.evaluate(controlsUnderToasts), [], "Portfolio's controls under the pointer's toasts");
  await page.evaluate(() => document.addEventListener("click", (e) => (window.clickedOn = e.target.closest("li[data-variant]") ? "a toast" : "the page"), { capture: true, once: true }));
  await page.mouse.down();
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => [window.clickedOn, !!document.activeElement?.closest("li[data-variant]")]), ["the page", false], "a click on the front toast");
  assert.deepEqual(await page.evaluate(titlesInView), readable(await titles.allInnerTexts()), "the titles once clicked through");
  await page.keyboard.press("F8");
  for (let i = 0; i < 3 && !(await page.evaluate(focused)).startsWith("Close"); ++i) await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(focused), "Close of Synced Old legacy", "Tab after F8, the newest's Close");
  assert.deepEqual(await page.evaluate(titlesInView), readable(await titles.allInnerTexts()), "the titles stood apart");
  assert.deepEqual(await page.evaluate(cutShort), [], "toasts cut short once stood apart");
  const widths = await toasts.evaluateAll((all) => all.map((t) => t.getBoundingClientRect().width));
  assert.equal(new Set(widths).size, 1, `one column of toasts as wide as each other: ${widths}`);
  // The oldest, at the top of the column, closes from its own Close; the focus goes on to the Close beside it,
  // so the column stays; the rest close from the newest, at the foot.
  await toasts.first().getByRole("button", { name: "Close" }).click();
  await settle(page, async () => (await toasts.count()) === 2, "the oldest toast to close");
  assert.deepEqual(await titles.allInnerTexts(), ["Synced Family vault", "Synced Old legacy"]);
  for (let left = 2; left > 0; left--) {
    await toasts.last().getByRole("button", { name: "Close" }).click();
    await settle(page, async () => (await toasts.count()) === left - 1, "a toast to close");
  }
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a click aimed at a control a toast lies over reaches that control, in every window size", async ({ page, host, open, problems }) => {
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  for (let i = 0; i < 14; i++) {
    await host.invoke("add_wallet", {
      input: { name: `Jar ${String(i).padStart(2, "0")}`, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
    });
  }
  await open("/health");
  const save = page.getByRole("button", { name: "Save snapshot" });
  await until(() => save.isEnabled(), "Save snapshot enabled");
  await pauseClock(page, 60_000);
  await save.click();
  await settle(page, () => shown(toast(page, "Snapshot saved")), "the toast Snapshot saved");
  // Portfolio, its rows running on under the toast.
  await page.getByRole("link", { name: "Portfolio" }).click();
  const rows = page.getByTestId("wallet-row");
  await settle(page, () => shown(rows.filter({ hasText: "Jar 13" })), "Portfolio's rows");
  for (const [width, height] of [[1024, 640], [1024, 768], [1440, 900]]) {
    await page.setViewportSize({ width, height });
    const under = await page.evaluate(controlsThroughToasts);
    assert.ok(under.length > 0, `no control under the toast at ${width}x${height}`);
    assert.deepEqual(under.filter(([, , , reached]) => !reached), [], `controls a click under the toast misses at ${width}x${height}`);
    // A real click there lands on the control; whatever it opened closes again.
    const [name, x, y] = under[0];
    await page.evaluate(() => {
      const named = (c) => c?.getAttribute("aria-label") || c?.textContent.trim();
      document.addEventListener("click", (e) => (window.clickedOn = named(e.target.closest("button, a, input"))), { capture: true, once: true });
    });
    await page.mouse.click(x, y);
    assert.equal(await page.evaluate(() => window.clickedOn), name, `a real click under the toast at ${width}x${height}`);
    if (await page.getByRole("dialog").count()) {
      await page.keyboard.press("Escape");
      await settle(page, async () => (await page.getByRole("dialog").count()) === 0, "the dialog the click opened to close");
    }
    assert.equal(await shown(toast(page, "Snapshot saved")), true, "the toast after the click");
  }
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

// Three wallets of the test network beside three manual ones. The fixture serves a regtest chain, so each
// sync fails with the back end's text naming the chain the server follows and the wallet's. Answers their
// names, the first of them long.
async function addWalletsOfAnotherChain(host) {
  await addFixtureServer(host);
  for (const name of ["Cash tin", "Travel purse", "Broker account"]) {
    await host.invoke("add_wallet", {
      input: { name, custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
    });
  }
  const names = ["Savings kept for the grandchildren's education, opened the spring they were born", "Family vault", "Zebra savings"];
  for (const [i, kind] of ["wpkh", "tr", "sh-wpkh"].entries()) {
    const { descriptor, change_descriptor } = fixture.describe.wallets[kind];
    await host.invoke("add_wallet", {
      input: { name: names[i], custody_type: "cold_storage", risk_level: "low", source_type: "descriptor", descriptor, change_descriptor, network: "testnet" },
    });
  }
  return names;
}

const SIZES = [[1024, 768], [1440, 900]];

journey("three toasts with long texts at the end of Portfolio cover no control and each shows its title, in both window sizes; the keyboard reads and closes them and keeps its place", async ({ page, host, open, problems }) => {
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  const names = await addWalletsOfAnotherChain(host);
  const rows = page.getByTestId("wallet-row");
  const toasts = page.locator("li[data-variant]");
  const titles = toasts.locator("div.grid > :first-child");
  const sync = (name) => rows.filter({ hasText: name }).getByRole("button", { name: "Sync", exact: true });
  const readable = names.map((n) => [`Couldn't sync ${n}`, true]);
  for (const [width, height] of SIZES) {
    const size = `${width}x${height}`;
    // The page laid out afresh in the window's size, with its last row at the foot.
    await page.setViewportSize({ width, height });
    await open("/portfolio");
    await rows.filter({ hasText: "Zebra savings" }).waitFor();
    await page.locator("main").evaluate((m) => m.scrollTo(0, m.scrollHeight));
    await pauseClock(page, 60_000);
    // The last three rows synced one after another, a second apart: each click reaches its row.
    for (const [i, name] of names.entries()) {
      assert.equal(await sync(name).evaluate(reachable), true, `a click on ${name}'s Sync reaches it under ${i} toasts at ${size}`);
      await sync(name).click();
      await settle(page, async () => (await toasts.count()) === i + 1 && sync(name).isEnabled(), `${name}'s toast`);
      await page.clock.runFor(1000);
    }
    assert.match(await toasts.last().innerText(), /cannot connect update: the server follows regtest, and this wallet is on testnet/);
    assert.deepEqual(await page.evaluate(controlsUnderToasts), [], `Portfolio's controls under three long toasts at ${size}`);
    assert.deepEqual(await page.evaluate(titlesInView), readable, `the titles of the pile at ${size}`);

    // From the last row's Sync, F8 and Tab reach each toast's Close, the newest first; the toasts stand
    // apart with their whole texts while the keyboard is in them.
    const back = sync(names[2]);
    await back.focus();
    await page.evaluate(watchFocus);
    await page.keyboard.press("F8");
    const passed = [];
    while (passed.length < 6 && passed.at(-1) !== `Close of Couldn't sync ${names[1]}`) {
      await page.keyboard.press("Tab");
      passed.push(await page.evaluate(focused));
    }
    assert.deepEqual(passed.filter((p) => p.startsWith("Close")), [`Close of Couldn't sync ${names[2]}`, `Close of Couldn't sync ${names[1]}`], `Tab at ${size}`);
    assert.deepEqual(await page.evaluate(cutShort), [], `toasts cut short while the keyboard is in them at ${size}`);
    assert.deepEqual(await page.evaluate(titlesInView), readable, `the titles of the column at ${size}`);
    // Enter closes the middle one; the focus goes on to the Close of the one beside it, and Tab from there
    // reaches the oldest's.
    await page.keyboard.press("Enter");
    await settle(page, async () => (await toasts.count()) === 2, "the middle toast to close");
    assert.equal(await page.evaluate(focused), `Close of Couldn't sync ${names[2]}`, `the focus after a Close at ${size}`);
    for (let i = 0; i < 2; ++i) await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(focused), `Close of Couldn't sync ${names[0]}`, `Tab to the oldest's Close at ${size}`);
    // Their time runs out while the keyboard is in them: the oldest goes first and the focus moves to the
    // newest's Close, then back to the Sync it came from.
    await until(async () => {
      await page.clock.runFor(100);
      return (await toasts.count()) < 2;
    }, "the oldest toast to go");
    assert.deepEqual(await titles.allInnerTexts(), [`Couldn't sync ${names[2]}`]);
    assert.equal(await page.evaluate(focused), `Close of Couldn't sync ${names[2]}`, `the focus after the oldest went at ${size}`);
    await until(async () => {
      await page.clock.runFor(100);
      return (await toasts.count()) === 0;
    }, "the last toast to go");
    assert.equal(await back.evaluate((b) => b === document.activeElement), true, `the focus back on the row's Sync at ${size}: ${await page.evaluate(focused)}`);
    assert.deepEqual(await page.evaluate(() => window.focusFell), [], `the focus on the page's body at ${size}`);
    await page.clock.resume();
  }
  assert.deepEqual(await problems(), []);
}, { skip });

journey("nothing moves while three toasts with long texts come and go at the end of Portfolio, in both window sizes", async ({ page, host, open, problems }) => {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  const names = await addWalletsOfAnotherChain(host);
  const rows = page.getByTestId("wallet-row");
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await open("/portfolio");
    await rows.filter({ hasText: "Zebra savings" }).waitFor();
    await page.locator("main").evaluate((m) => m.scrollTo(0, m.scrollHeight));
    const syncAll = async () => {
      for (const name of names) {
        const sync = rows.filter({ hasText: name }).getByRole("button", { name: "Sync", exact: true });
        // A click on a covered control would make Playwright scroll the page to reach it.
        assert.equal(await sync.evaluate(reachable), true, `a click on ${name}'s Sync reaches it at ${width}x${height}`);
        await sync.click();
        await toast(page, `Couldn't sync ${name}`).waitFor();
      }
    };
    assert.deepEqual(await movesWhile(page, syncAll, 3), [], `moves at the end of Portfolio at ${width}x${height}`);
  }
  assert.deepEqual(await problems(), []);
}, { skip });

journey("a column of toasts taller than the window scrolls, each toast whole and each Close in reach of the keyboard", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await addFixtureServer(host);
  // Names of a thousand words: the toasts' titles are far taller than the window together.
  const names = ["Alpha", "Bravo", "Charlie"].map((first) => `${first} ${"savings ".repeat(1000).trim()}`);
  for (const [i, kind] of ["wpkh", "tr", "sh-wpkh"].entries()) await addFixtureWallet(host, fixture.describe.wallets[kind], names[i]);
  await open("/portfolio");
  const rows = page.getByTestId("wallet-row");
  const toasts = page.locator("li[data-variant]");
  await rows.nth(2).waitFor();
  await pauseClock(page, 60_000);
  for (const [i, name] of names.entries()) {
    await rows.filter({ hasText: name.slice(0, 20) }).getByRole("button", { name: "Sync", exact: true }).click();
    await settle(page, async () => (await toasts.count()) === i + 1, `${name.slice(0, 20)}…'s toast`);
  }
  assert.deepEqual(await page.evaluate(titlesInView), names.map((n) => [`Synced ${n}`, true]), "the titles of the pile");
  await page.keyboard.press("F8");
  const closes = [];
  for (let i = 0; i < 6; ++i) {
    await page.keyboard.press("Tab");
    const close = await page.evaluate(() => {
      const on = document.activeElement;
      return on.getAttribute("aria-label") === "Close" && on.closest("li").querySelector("div.grid > :first-child").textContent.slice(0, 20);
    });
    if (!close) continue;
    closes.push(close);
    const on = await page.evaluateHandle(() => document.activeElement);
    const inWindow = await on.evaluate((b) => b.getBoundingClientRect().top >= 0 && b.getBoundingClientRect().bottom <= innerHeight);
    assert.equal(inWindow && (await on.evaluate(reachable)), true, `${close}'s Close in view once it has the focus`);
  }
  assert.deepEqual(closes, names.toReversed().map((n) => `Synced ${n}`.slice(0, 20)), "the Closes the keyboard reached, the newest first");
  assert.deepEqual(await page.evaluate(cutShort), [], "toasts cut short in the column");
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

// Whether the text of the element lies across inside the box of its nearest `container` and inside the
// window, and whether the element scrolls sideways.
function textInside([el, container]) {
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = range.getBoundingClientRect();
  const box = el.closest(container).getBoundingClientRect();
  const inside = (outer) => text.left >= outer.left - 0.5 && text.right <= outer.right + 0.5;
  return {
    box: inside(box),
    window: inside({ left: 0, right: innerWidth }),
    scrolls: el.scrollWidth > el.clientWidth,
  };
}

journey("a txid in a refusal wraps inside its toast and inside its card, in both window sizes", async ({ page, host, open, problems }) => {
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await addFixtureServer(host);
  const wallet = await addFixtureWallet(host, fixture.describe.wallets.wpkh);
  await host.invoke("sync_wallet", { id: wallet.id });
  await open("/spend");
  await page.getByRole("combobox").click();
  await page.getByRole("option", { name: "Fixture wallet" }).click();
  // A txid pasted where the address goes: the refusal names it.
  await page.getByLabel("Destination address").fill(TXID);
  await page.getByLabel("Amount (BTC)").fill("0.001");
  await pauseClock(page);
  await page.getByRole("button", { name: "Generate plan" }).click();
  const inToast = toast(page, "Plan failed").getByText(TXID, { exact: false });
  const inCard = page.locator("main").getByRole("alert").filter({ hasText: TXID });
  await settle(page, async () => (await shown(inToast)) && shown(inCard), "the refusal");

  const fits = { box: true, window: true, scrolls: false };
  for (const [width, height] of [[1024, 768], [1440, 900]]) {
    await page.setViewportSize({ width, height });
    assert.deepEqual(await page.evaluate(textInside, [await inToast.elementHandle(), "li"]), fits, `the toast at ${width}x${height}`);
    assert.deepEqual(await page.evaluate(textInside, [await inCard.elementHandle(), ".rounded-lg"]), fits, `the card at ${width}x${height}`);
  }
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });

journey("F8 reaches the toasts only while there are some, ringed inside the window; a jump from the palette opened there lands on the new page, and toasts that go with nowhere to return leave the focus on the page", async ({ page, host, open, problems }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.clock.install();
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
  await open("/health");
  const heading = (name) => page.locator("main").getByRole("heading", { name, level: 1 });
  const inToasts = () => page.evaluate(() => !!document.activeElement?.matches("[data-toast-pile]"));
  await heading("Health score").focus();
  await page.keyboard.press("F8");
  assert.equal(await page.evaluate(focused), "Health score", "the focus after F8 with no toast");

  // The focus given up, then the toasts given it by F8: once they have gone, the page's heading has it.
  await pauseClock(page);
  const save = page.getByRole("button", { name: "Save snapshot" });
  await save.click();
  await settle(page, () => shown(toast(page, "Snapshot saved")), "the toast Snapshot saved");
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press("F8");
  assert.equal(await inToasts(), true, "F8 with a toast");
  assert.equal(await ringOnStoppedClock(page), "", "the toasts' ring");
  await until(async () => {
    await page.clock.runFor(100);
    return (await toast(page, "Snapshot saved").count()) === 0;
  }, "the toast to go");
  assert.equal(await page.evaluate(focused), "Health score", "the focus once the toast went");

  // From the toasts, the palette's Go to: the Map's heading has the focus, straight from the palette.
  await save.click();
  await settle(page, () => shown(toast(page, "Snapshot saved")), "another toast");
  await page.keyboard.press("F8");
  assert.equal(await inToasts(), true, "F8 with a toast, from Save snapshot");
  await page.keyboard.press("Control+k");
  await page.keyboard.type("go map");
  const chosen = page.locator("[cmdk-item][data-selected=true]");
  await settle(page, async () => (await chosen.count()) === 1 && (await chosen.textContent()) === "Map", "Map chosen");
  await page.evaluate(() => {
    window.landed = [];
    document.addEventListener("focusin", (e) => window.landed.push(e.target.tagName), true);
  });
  await page.keyboard.press("Enter");
  await settle(page, () => heading("Map").evaluate((h) => h === document.activeElement), "the Map's heading to have the focus");
  assert.deepEqual(await page.evaluate(() => window.landed), ["H1"], "where the focus went after the jump");
  await page.clock.resume();
  assert.deepEqual(await problems(), []);
}, { skip });
