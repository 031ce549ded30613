// Key presses in a date field (the review date on Inheritance), in chromium at 1024x768: digits typed from
// empty, then edits inside the date (Home, Right, a digit, Backspace, Delete, End), many rounds; then the
// same keys in the plain note field beside it, to compare. For each key, the time from the key going down to
// the end of the page's handling of it, and to the start of the next frame; for each edit, the time its own
// script takes (its listeners and React's render). Prints the median, the 95th percentile and the longest of
// each, in ms.
//
//   node bench/date_keys.mjs [build/pelto-testhost]
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openBrowser, startHost, unlockVault } from "../tests/e2e/lib/app.mjs";

const ROUNDS = 30;
const ROUND = [..."20241215", "Home", ...Array(6).fill("ArrowRight"), "4", "Backspace", "3", "Delete", "0", "End", "Backspace", "Backspace"];
const root = resolve(fileURLToPath(import.meta.url), "../..");
process.env.PELTO_TESTHOST ??= process.argv[2] ?? join(root, "build/pelto-testhost");

const host = await startHost();
const browser = await openBrowser();
try {
  await unlockVault(host);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(host.url("/inheritance"));
  // Each key's times, by the field's id: from the key going down to the end of its handling (a task queued as
  // it went down), and to the start of the next frame; and each edit's own script, from its first listener to
  // its last (React's render of the edit runs between, on the engine's microtask checkpoint).
  await page.getByLabel("Review this packet by").waitFor();
  await page.evaluate(() => {
    window.__times = {};
    const add = (id, what, ms) => ((window.__times[id] ??= { handled: [], framed: [], script: [] })[what]).push(ms);
    document.addEventListener("keydown", (e) => {
      const start = performance.now();
      const done = new MessageChannel();
      done.port1.onmessage = () => add(e.target.id, "handled", performance.now() - start);
      done.port2.postMessage(0);
      requestAnimationFrame(() => add(e.target.id, "framed", performance.now() - start));
    }, true);
    let edited = 0;
    document.addEventListener("beforeinput", () => (edited = performance.now()), true);
    // The date field makes its edit in its beforeinput listener; a plain field, React's, on input.
    window.addEventListener("beforeinput", (e) => e.target.id === "review-by" && add(e.target.id, "script", performance.now() - edited));
    window.addEventListener("input", (e) => add(e.target.id, "script", performance.now() - edited));
  });
  const figures = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
    return `median ${at(0.5)}, 95th percentile ${at(0.95)}, longest ${sorted.at(-1).toFixed(1)}`;
  };
  for (const [id, label] of [["review-by", "Review this packet by"], ["review-note", "Note (encrypted)"]]) {
    const field = page.getByLabel(label);
    for (let round = 0; round < ROUNDS; round++) {
      await field.evaluate((f) => (f.focus(), f.select()));
      for (const key of ROUND) await page.keyboard.press(key);
    }
    await page.waitForFunction(([id, count]) => window.__times[id]?.framed.length >= count, [id, ROUNDS * ROUND.length]);
    const { handled, framed, script } = await page.evaluate((id) => window.__times[id], id);
    console.log(`${label}, ${handled.length} keys: its script per edit (ms) ${figures(script)}; ` +
      `key handled ${figures(handled)}; next frame begun ${figures(framed)}`);
  }
} finally {
  await browser.close();
  await host.stop();
}
