// The keyboard's place on the page, at the smallest window and a common large one: every dialog opened from a
// control gives the focus back to it, closed with Escape and with Close (also a dialog opened from the command
// palette, and one opened from inside another); a Sync, a Generate plan or a settings switch pressed from the
// keyboard keeps the focus while its command runs and after; a row archived from its own dialog hands the focus to
// its neighbour; and Tab through Portfolio meets no stop without a name. Wallets sync from the "spendcheck" chain of
// tests/fixtures on 127.0.0.1.
import { assert, holdCommand, journey, PASSPHRASE, pauseClock, settle, shellMissing, unlockVault } from "../lib/app.mjs";
import { addFixtureWallet, electrumFixtureForFile } from "../lib/electrum.mjs";
import { assertFocused, countBodyTurns, focusOf, ringOnStoppedClock, ringProblem, roundProblem, tabStopsWithRings } from "../lib/focus.mjs";
import { roomProblems } from "../lib/room.mjs";

const skip = await shellMissing();
const fixture = electrumFixtureForFile("spendcheck", { skip });
const SIZES = [
  { width: 1024, height: 768 },
  { width: 1440, height: 900 },
];
// A regtest address that belongs to no fixture wallet.
const OUTSIDER = "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080";

// Three wallets (two that sync, one kept by hand), the fixture server, a synced first wallet with coins,
// and a list of saved addresses.
async function setUp(host) {
  await unlockVault(host);
  const cold = await addFixtureWallet(host, fixture.describe.wallets.wpkh, "Cold");
  await addFixtureWallet(host, fixture.describe.wallets.tr, "Spare", "hot_wallet");
  await host.invoke("add_wallet", {
    input: { name: "Tin", custody_type: "other", risk_level: "low", source_type: "manual", network: "bitcoin", manual_balance_sats: 5000 },
  });
  await host.invoke("add_node_config", {
    input: { kind: "electrum", label: "Fixture", host: "127.0.0.1", port: fixture.tcp, use_tls: false, use_tor: false },
  });
  await host.invoke("sync_wallet", { id: cold.id });
  await host.invoke("create_address_list", { name: "Shop", network: "regtest" });
  return cold;
}

// Waits until `locator`'s control shows that its command runs (disabled, or marked so while it keeps the
// focus); answers what has the focus then, and what is wrong with its ring ("" when nothing is).
async function focusOnceBusy(page, locator) {
  await page.waitForFunction((el) => el.disabled || el.getAttribute("aria-disabled") === "true", await locator.elementHandle());
  return { ...(await focusOf(page)), ring: await page.evaluate(ringProblem) };
}

// Waits until `locator`'s control takes presses: a control busy or still loading ignores them.
async function untilEnabled(page, locator) {
  await page.waitForFunction((el) => !el.disabled && !el.hasAttribute("aria-disabled"), await locator.elementHandle());
}

// Waits for the dialog named `name` and closes it with Escape.
async function escapeFrom(page, name) {
  const dialog = page.getByRole("dialog", { name, exact: true });
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
}

// Opens the dialog named `name` with Enter on `opener`, closes it with Escape, then again with its Close
// button pressed from the keyboard; after each, `opener` has the focus again.
async function openAndCloseBothWays(page, opener, name, what) {
  await opener.focus();
  for (const close of ["Escape", "Close"]) {
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name, exact: true });
    await dialog.waitFor();
    if (close === "Escape") await page.keyboard.press("Escape");
    else await dialog.getByRole("button", { name: "Close", exact: true }).press("Enter");
    await dialog.waitFor({ state: "hidden" });
    await assertFocused(page, opener, `${what} (after ${close})`);
  }
}

const walletRow = (page, name) => page.getByTestId("wallet-row").filter({ hasText: name });
const main = (page) => page.locator("main");

// Each dialog a page's control opens: where, its opener, and the dialog's name.
const DIALOGS = [
  { route: "/portfolio", opener: (p) => walletRow(p, "Cold").getByRole("button", { name: "Cold", exact: true }), dialog: "Cold" },
  { route: "/portfolio", opener: (p) => walletRow(p, "Spare").getByRole("button", { name: "Archive" }), dialog: "Archive “Spare”?" },
  { route: "/portfolio", opener: (p) => main(p).getByRole("button", { name: "Add wallet" }), dialog: "Add a wallet" },
  {
    route: "/asset-map",
    prepare: async (p) => {
      const node = main(p).getByRole("button", { name: /^Cold [\d.]+ BTC$/ });
      await node.focus();
      await p.keyboard.press("Enter");
      await main(p).getByRole("heading", { name: "Cold" }).waitFor();
    },
    opener: (p) => main(p).getByRole("button", { name: "Archive" }),
    dialog: "Archive “Cold”?",
  },
  { route: "/utxos", opener: (p) => main(p).getByRole("button", { name: "Basis", exact: true }).first(), dialog: "Cost basis" },
  { route: "/node", opener: (p) => main(p).getByRole("button", { name: "Add connection" }), dialog: "Add node connection" },
  { route: "/node", opener: (p) => main(p).getByTitle("Click to edit this connection"), dialog: "Edit connection" },
  { route: "/node", opener: (p) => main(p).getByRole("button", { name: "Archive", exact: true }), dialog: "Archive “Fixture”?" },
  { route: "/inheritance", opener: (p) => main(p).getByRole("button", { name: "Add", exact: true }), dialog: "Add recovery contact" },
  {
    route: "/receive",
    prepare: async (p) => {
      await main(p).getByRole("tab", { name: "Saved addresses" }).press("Enter");
      await main(p).getByText("Shop").first().waitFor();
    },
    opener: (p) => main(p).getByRole("button", { name: "Add", exact: true }),
    dialog: "Add addresses to Shop",
  },
  { route: "/settings", opener: (p) => main(p).getByRole("button", { name: "Restore from encrypted backup…" }), dialog: "Restore an encrypted backup" },
  { route: "/settings", opener: (p) => main(p).getByRole("button", { name: "Erase all data…" }), dialog: "Erase all Pelto data on this computer?" },
];

// Opens the page `d` (one of DIALOGS) lies on, drawn and prepared for its opener.
const onDialogsPage = async (page, open, d) => {
  await open(d.route);
  await main(page).getByRole("heading", { level: 1 }).waitFor();
  if (d.prepare) await d.prepare(page);
};

// Opens each of DIALOGS with Enter on its opener, runs `visit` with the dialog's name, and closes it with Escape.
const visitEachDialog = async (page, open, visit) => {
  for (const d of DIALOGS) {
    await onDialogsPage(page, open, d);
    await d.opener(page).focus();
    await page.keyboard.press("Enter");
    await visit(d.dialog);
    await escapeFrom(page, d.dialog);
  }
};

// Opens the import help from the open "Add a wallet" by Enter on "Where do I find this?", runs `visit` with
// its name, and closes it with Escape.
const visitImportHelp = async (page, visit) => {
  await page.getByRole("dialog", { name: "Add a wallet" }).getByRole("button", { name: "Where do I find this?" }).press("Enter");
  await visit("How to export a watch-only key");
  await escapeFrom(page, "How to export a watch-only key");
};

for (const size of SIZES) {
  const at = `${size.width}x${size.height}`;

  journey(`every dialog gives the focus back to the control that opened it, closed with Escape and with Close (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
    await page.setViewportSize(size);
    for (const d of DIALOGS) {
      await onDialogsPage(page, open, d);
      await openAndCloseBothWays(page, d.opener(page), d.dialog, `${d.route}: the opener of "${d.dialog}"`);
    }

    // A dialog opened from inside another gives the focus back inside the first, which gives it back to the page.
    await open("/portfolio");
    const add = main(page).getByRole("button", { name: "Add wallet" });
    await add.focus();
    await page.keyboard.press("Enter");
    const addDialog = page.getByRole("dialog", { name: "Add a wallet" });
    const help = addDialog.getByRole("button", { name: "Where do I find this?" });
    await help.focus();
    await page.keyboard.press("Enter");
    await escapeFrom(page, "How to export a watch-only key");
    await assertFocused(page, help, "Where do I find this?");
    await escapeFrom(page, "Add a wallet");
    await assertFocused(page, add, "Portfolio's Add wallet");
    assert.deepEqual(await problems(), []);
  }, { skip, timeout: 300000 });

  journey(`before there is a vault, the restore dialog gives the focus back to its button (${at})`, async ({ page, open, problems }) => {
    await page.setViewportSize(size);
    await open("/");
    const restore = page.getByRole("button", { name: "Restore from an encrypted backup" });
    await openAndCloseBothWays(page, restore, "Restore an encrypted backup", "Restore from an encrypted backup");
    assert.deepEqual(await problems(), []);
  }, { skip });

  journey(`the palette, a keyboard Sync and an archived row leave the focus on a named control (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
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
    await untilEnabled(page, sync);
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
    await sync.focus();
    const question = "Sync through a server that isn't yours?";
    await page.keyboard.press("Enter");
    await escapeFrom(page, question);
    await assertFocused(page, sync, "Cold's Sync after the question was closed");

    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: question, exact: true });
    await dialog.getByRole("checkbox").press("Space");
    const gate = await holdCommand(page, "sync_wallet");
    await dialog.getByRole("button", { name: "Sync through this server" }).press("Enter");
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

  journey(`Tab through Portfolio meets only named stops (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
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

  journey(`Generate plan and a settings switch keep the focus while their command runs and after (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
    await page.setViewportSize(size);
    await open("/spend");
    await page.getByRole("combobox").click();
    await page.getByRole("option", { name: "Cold" }).click();
    await page.getByLabel("Destination address").fill(OUTSIDER);
    await page.getByLabel("Amount (BTC)").fill("0.0001");
    await page.getByLabel("Fee rate (sat/vB)").fill("2");
    const generate = main(page).getByRole("button", { name: "Generate plan" });
    await page.waitForFunction((el) => !el.disabled, await generate.elementHandle());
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
    await untilEnabled(page, daily);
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

// What of a dialog's header and buttons cannot be seen: its title, each of its buttons outside the boxes in
// it that scroll (its Close and its footer's), and with `focus` the control that has the focus in it, not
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

for (const size of [SIZES[0], { width: 1024, height: 640 }]) {
  const at = `${size.width}x${size.height}`;
  journey(`every dialog opens with its focused control in view, keeps its header, buttons and the control Tab or Shift+Tab reaches in view while its body scrolls, uses the window's height and keeps its controls clear of its scroll bar, and never scrolls sideways (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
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
  }, { skip, timeout: 300000 });

  journey(`Tab and Shift+Tab go round every dialog, two laps each way, every stop ringed, the wraps after a click too (${at})`, async ({ page, host, open, problems }) => {
    await setUp(host);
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

// Every page, with the sidebar and the header around it (and the Receive page's tabs each).
const ROUTES = ["/", "/portfolio", "/health", "/security", "/privacy", "/inheritance", "/receive?tab=wallet",
  "/receive?tab=saved", "/receive?tab=alerts", "/utxos", "/spend", "/asset-map", "/node", "/settings"];

// The stops among `stops` whose ring is wrong, each as "where: name: what is wrong".
const badRings = (where, stops) => stops.filter((s) => s.ring).map((s) => `${where}: ${s.tag} "${s.name}": ${s.ring}`);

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
  await setUp(host);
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

journey("a toast closed from the keyboard while a Sync runs gives the focus back to that Sync, still busy", async ({ page, host, open, problems }) => {
  await setUp(host);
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
