// The journey harness: starts pelto-testhost on a fresh data folder, opens the front end in Debian's
// chromium in a fresh context, and records content-security-policy violations and page errors.
//
//   import { journey, expect } from "../lib/app.mjs";
//   journey("what the user does", async ({ page, host, open }) => {
//     await open("/settings");                      // the page at a hash route
//     await host.invoke("vault_status");            // a command straight to the back end
//   });
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startChild } from "./child.mjs";

export { assert };
const here = dirname(fileURLToPath(import.meta.url));

export const CHROMIUM = process.env.PELTO_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
export const PASSPHRASE = "correct horse battery staple";
// How long a wait for a state (until(), and Playwright's waits and navigations) goes on before it gives up:
// far past what a loaded machine needs, so only a hang gets there.
const UNTIL_BOUND_MS = 60_000;

// Starts the test host on `dataHome` (a new temporary folder when not given), with `env` added to its
// environment. Answers its address and helpers for the test-only endpoints.
export async function startHost({ dataHome, env = {} } = {}) {
  const home = dataHome ?? (await mkdtemp(join(tmpdir(), "pelto-e2e-data-")));
  const bin = process.env.PELTO_TESTHOST ?? resolve(here, "../../../build/pelto-testhost");
  const { child, line, stderr, stop, exited } = await startChild("pelto-testhost", bin, [], {
    env: { ...process.env, XDG_DATA_HOME: home, ...env },
    keepStderr: true,
  }).catch(async (e) => {
    if (!dataHome) await rm(home, { recursive: true, force: true });
    throw e;
  });
  const match = /^LISTENING (\d+) (\S+)$/.exec(line);
  if (!match) {
    await stop();
    throw new Error(`unexpected first line from pelto-testhost: ${line}`);
  }
  const [, port, token] = match;
  const origin = `http://127.0.0.1:${port}`;

  const request = async (path, { method = "GET", body } = {}) => {
    const r = await fetch(origin + path, {
      method,
      headers: { "X-Pelto-Token": token, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${await r.text()}`);
    return r.json();
  };

  return {
    port: Number(port),
    token,
    origin,
    dataHome: home,
    dataDir: join(home, "com.pelto.app"),
    stderr,
    // The page at a hash route, with the token that opens the session.
    url: (route = "/") => `${origin}/?token=${token}#${route}`,
    // Runs a command: answers {ok: value} or {err: message}.
    call: (command, args = {}) => request(`/__invoke/${command}`, { method: "POST", body: args }),
    // Runs a command and answers its value; a failed command throws its message.
    invoke: async (command, args = {}) => {
      const answer = await request(`/__invoke/${command}`, { method: "POST", body: args });
      if ("err" in answer) throw new Error(answer.err);
      return answer.ok;
    },
    // The next native dialog answers `answer`: a path, null (closed) or a boolean (yes/no).
    queueDialog: (answer) => request("/__test/dialog", { method: "POST", body: answer }),
    dialogs: () => request("/__test/dialogs"),
    links: () => request("/__test/links"),
    background: () => request("/__test/background"),
    sendEvent: (event, payload) => request("/__test/event", { method: "POST", body: { event, payload } }),
    // Sends the host `signal` and answers how it ended: its exit status, or the signal that ended it.
    end: (signal) => {
      child.kill(signal);
      return exited;
    },
    stop: async () => {
      await stop();
      if (!dataHome) await rm(home, { recursive: true, force: true });
    },
  };
}

// One chromium for every journey of a file, started with the first: starting it is a good part of what a
// short journey costs. Each journey gets a context of its own in it, which shares nothing with the others
// (cookies, storage, cache and permissions are the context's).
let shared = null;
function sharedBrowser() {
  shared ??= chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  return shared;
}
after(async () => {
  if (shared) await (await shared.catch(() => null))?.close();
});

// Opens a fresh context in chromium, in the locale given (en-US unless given); every page records CSP
// violations, page errors, console errors and every element it shows with a tooltip of the window's own.
export async function openBrowser({ locale = "en-US" } = {}) {
  const context = await (await sharedBrowser()).newContext({
    viewport: { width: 1280, height: 800 },
    locale,
    timezoneId: "UTC",
  });
  // A loaded machine may take many times what a quiet one needs (Playwright's own bound is 30 s).
  context.setDefaultTimeout(UNTIL_BOUND_MS);
  context.setDefaultNavigationTimeout(UNTIL_BOUND_MS);
  await context.addInitScript(() => {
    // A blurred backdrop costs chromium's software compositor a blur of the whole window at every frame
    // drawn while a dialog is open (a caret blinking in one keeps more than a core busy), and it changes
    // nothing a journey looks at: the pages here draw the backdrop darkened only. The real-window runs keep it.
    const unblurred = new CSSStyleSheet();
    unblurred.replaceSync("*, ::before, ::after { backdrop-filter: none !important; }");
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, unblurred];
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__cspViolations.push(`${e.violatedDirective} blocked ${e.blockedURI || "inline"}`),
    );
    // A `title`, or an SVG's <title>, makes the window show a tooltip of its own, which lies over whatever
    // is under it and takes the click aimed there: the page names its controls by its own tooltips.
    window.__windowTooltips = new Set();
    const note = (el) => {
      const text = el.localName === "title" ? el.textContent : el.getAttribute("title");
      if (el.closest("head") || !text?.trim()) return;
      window.__windowTooltips.add(`the window's own tooltip ${JSON.stringify(text)} on <${el.parentElement?.localName} …><${el.localName} …>`);
    };
    new MutationObserver((changes) => {
      for (const c of changes) {
        if (c.type === "attributes") {
          if (c.target.hasAttribute("title")) note(c.target);
          continue;
        }
        for (const n of c.addedNodes) {
          if (n.nodeType !== Node.ELEMENT_NODE) continue;
          for (const el of [n, ...n.querySelectorAll("[title], svg title")]) {
            if (el.hasAttribute("title") || (el.localName === "title" && el.closest("svg"))) note(el);
          }
        }
      }
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["title"] });
  });
  return {
    context,
    close: () => context.close(),
  };
}

// Whether the embedded front end is the placeholder page (built without web/).
export async function frontEndMissing(host) {
  const r = await fetch(host.url("/"));
  return (await r.text()).includes("The front end has not been built.");
}

// One journey: a fresh data folder, a fresh test host and a fresh browser context. `fn` gets
//   page, host, context, open(route) (navigates and answers once the page has loaded),
//   problems() (CSP violations, uncaught page errors, console errors and the window's own tooltips seen so
//   far).
// A failing journey leaves a screenshot in test-results/. `locale` is the browser's (en-US unless given);
// `hostEnv()`, when given, answers what is added to the test host's environment as the journey starts.
export function journey(name, fn, { timeout = 180000, skip, locale, hostEnv } = {}) {
  test(name, { timeout, skip }, async (t) => {
    const host = await startHost({ env: hostEnv?.() });
    let browser;
    try {
      browser = await openBrowser({ locale });
      const page = await browser.context.newPage();
      await run(t, name, fn, host, browser, page);
    } finally {
      await browser?.close();
      await host.stop();
    }
  });
}

// Runs one journey's body on its page; a failure leaves a screenshot and carries the test host's stderr.
async function run(t, name, fn, host, browser, page) {
  const errors = [];
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(`console error: ${m.text()}`);
  });
  const open = async (route = "/") => {
    await page.goto(host.url(route), { waitUntil: "load" });
    return page;
  };
  const problems = async () => [
    ...errors,
    ...(await page.evaluate(() => [...(window.__cspViolations ?? []), ...(window.__windowTooltips ?? [])])),
  ];
  try {
    await fn({ t, page, host, context: browser.context, open, problems });
  } catch (e) {
    const out = resolve(here, "../test-results");
    await mkdir(out, { recursive: true });
    await page.screenshot({ path: join(out, `${name.replace(/[^\w-]+/g, "_")}.png`) }).catch(() => {});
    e.message += `\n(test host stderr: ${host.stderr() || "empty"})`;
    throw e;
  }
}

// Why journeys that need the shell cannot run here (the front end not built, the vault not built yet), or
// false when they can.
export async function shellMissing() {
  const host = await startHost();
  try {
    if (await frontEndMissing(host)) return "the front end is not built";
    const init = await host.call("vault_init", { passphrase: PASSPHRASE, remember: false });
    if (init.err?.endsWith("is not built yet")) return init.err;
    return false;
  } finally {
    await host.stop();
  }
}

// Polls `condition` (it may be async) every `every` ms until it answers something truthy, and answers
// that; throws naming `what` once UNTIL_BOUND_MS have passed.
export async function until(condition, what, { every = 100 } = {}) {
  const deadline = Date.now() + UNTIL_BOUND_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still waiting for ${what} after ${UNTIL_BOUND_MS / 1000} s`);
    await new Promise((r) => setTimeout(r, every));
  }
}

// Waits until the control `locator` takes presses (neither disabled nor aria-disabled): a key pressed on a
// disabled control does nothing, and a journey waiting for what it would bring waits in vain. Polled from
// here, so it holds under the page's stopped clock too.
export const untilEnabled = (locator, what = "the control") =>
  until(() => locator.evaluate((el) => !el.disabled && el.getAttribute("aria-disabled") !== "true"), `${what} to take presses`);

// Holds every request the page makes for `command` until release() is called; answers { held, release,
// count }: held() waits until the page has asked. The hold sits in the page's own fetch, which the test
// host's bridge calls: Playwright's request interception, once turned on, can let the first request slip past
// it on a loaded machine.
export async function holdCommand(page, command) {
  const path = `/__invoke/${command}`;
  await page.evaluate((path) => {
    const real = window.fetch;
    const hold = { count: 0 };
    const gate = new Promise((ok) => (hold.open = ok));
    (window.__holds ??= {})[path] = hold;
    window.fetch = function (input, init) {
      const url = new URL(input instanceof Request ? input.url : String(input), location.href);
      if (url.pathname !== path) return real.call(this, input, init);
      hold.count++;
      return gate.then(() => real.call(this, input, init));
    };
  }, path);
  const count = () => page.evaluate((path) => window.__holds[path].count, path);
  return {
    held: () => until(async () => (await count()) > 0, `the page asking for ${command}`),
    count,
    release: () => page.evaluate((path) => window.__holds[path].open(), path),
  };
}

// Stops the page's clock `ahead` ms past the page's own time, once the timers due by then have run; from
// there the page's time moves only as the journey moves it. The time runs on while the stop is on its way,
// and on a loaded machine it can pass the mark first; the stop is then refused, but only after it has
// stopped the clock, so the mark taken again from the time that now stands is still ahead.
export async function pauseClock(page, ahead = 1000) {
  const mark = async () => (await page.evaluate(() => Date.now())) + ahead;
  try {
    await page.clock.pauseAt(await mark());
  } catch (e) {
    if (!e.message.includes("Cannot fast-forward to the past")) throw e;
    await page.clock.pauseAt(await mark());
  }
}

// Moves the page's stopped clock on a millisecond at a time until `condition` holds (see until()): the
// page's answers and zero-delay timers go on, while a toast's life of seconds stays far ahead.
export const settle = (page, condition, what) =>
  until(async () => {
    await page.clock.runFor(1);
    return condition();
  }, what);

// Sets the vault up, so the page opens on the shell.
export async function unlockVault(host) {
  await host.invoke("vault_init", { passphrase: PASSPHRASE, remember: false });
}

// The strings in the page's heap that hold one of the `needles`, once its garbage is collected.
export async function heapStringsWith(page, ...needles) {
  const cdp = await page.context().newCDPSession(page);
  const chunks = [];
  cdp.on("HeapProfiler.addHeapSnapshotChunk", ({ chunk }) => chunks.push(chunk));
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  await cdp.detach();
  const snapshot = chunks.join("");
  // The snapshot is tens of megabytes of JSON, its strings last. A needle of printable ASCII other than a
  // quote or a backslash stands in a string's JSON text as it stands in the string, so only the strings that
  // hold one are read out of the text.
  if (!needles.every((needle) => /^[ !#-[\]-~]+$/.test(needle)))
    return JSON.parse(snapshot).strings.filter((s) => needles.some((needle) => s.includes(needle)));
  const strings = snapshot.lastIndexOf('"strings":[');
  const escaped = (at) => {
    let backslashes = 0;
    while (snapshot[at - 1 - backslashes] === "\\") ++backslashes;
    return backslashes % 2 === 1;
  };
  const found = new Map();
  for (const needle of needles) {
    for (let at = snapshot.indexOf(needle, strings); at >= 0; at = snapshot.indexOf(needle, at + 1)) {
      let start = at;
      while (snapshot[start] !== '"' || escaped(start)) --start;
      let end = at + needle.length;
      while (snapshot[end] !== '"' || escaped(end)) ++end;
      if (!found.has(start)) found.set(start, JSON.parse(snapshot.slice(start, end + 1)));
    }
  }
  return [...found.values()];
}

// The line that describes a field (its refusal, or what it waits for), as a screen reader reads it with the
// field; null when none does.
export const lineOf = (field) =>
  field.evaluate((f) => (f.hasAttribute("aria-describedby") ? document.getElementById(f.getAttribute("aria-describedby"))?.textContent : null));
