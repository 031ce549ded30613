// Where the keyboard's place is on a page, for the journeys' checks and their failure messages.
import { assert, until } from "./app.mjs";

// What has the focus: "body" when nothing does, else its tag and the name a screen reader reads for it
// (labelled-by, aria-label, its label elements, its text, its title; a placeholder is no name). Runs in
// the page.
export function describeFocus() {
  const el = document.activeElement;
  if (!el || el === document.body) return { tag: "body", name: "", inMain: false };
  const text = (s) => (s ?? "").replace(/\s+/g, " ").trim();
  const byIds = el.getAttribute("aria-labelledby");
  let name = byIds ? text(byIds.split(/\s+/).map((id) => document.getElementById(id)?.textContent).join(" ")) : "";
  if (!name) name = text(el.getAttribute("aria-label"));
  if (!name && el.labels?.length) name = text([...el.labels].map((l) => l.textContent).join(" "));
  if (!name && !["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName)) name = text(el.textContent);
  if (!name) name = text(el.getAttribute("title"));
  return { tag: el.tagName.toLowerCase(), name, inMain: !!el.closest("main"), disabled: el.getAttribute("aria-disabled") };
}

export const focusOf = (page) => page.evaluate(describeFocus);

// Counts, from now on, the page's turns (its tasks, sampled one in each round of a message channel) that
// find the focus on the body, where a key pressed then would start; answers a function that stops counting
// and answers the count.
export async function countBodyTurns(page) {
  await page.evaluate(() => {
    const ticks = new MessageChannel();
    window.__bodyTurns = 0;
    window.__sampling = true;
    ticks.port1.onmessage = () => {
      if (document.activeElement === document.body) window.__bodyTurns++;
      if (window.__sampling) ticks.port2.postMessage(0);
    };
    ticks.port2.postMessage(0);
  });
  return () => page.evaluate(() => ((window.__sampling = false), window.__bodyTurns));
}

// Waits until `locator` has the focus; fails naming `what` and what has it instead.
export async function assertFocused(page, locator, what) {
  const el = await locator.elementHandle();
  try {
    await page.waitForFunction((e) => e === document.activeElement, el);
  } catch {
    assert.fail(`${what} has the focus, not ${JSON.stringify(await focusOf(page))}`);
  }
}

// Waits until the page's heading named `name` has the focus, where "Go to" and unlocking put it, so the
// next key pressed stays on the page.
export const headingFocused = (page, name) =>
  assertFocused(page, page.locator("main").getByRole("heading", { name, level: 1 }), `the heading "${name}"`);

// Where `el` is cut off, by the window or by a box around it that cuts off what overflows it: "" when it
// shows whole. Runs in the page.
export function cutOff(el) {
  const r = el.getBoundingClientRect();
  const boxes = [{ top: 0, bottom: innerHeight, what: "the window" }];
  for (let a = el.parentElement; a; a = a.parentElement) {
    if (getComputedStyle(a).overflowY === "visible") continue;
    const top = a.getBoundingClientRect().top + a.clientTop;
    boxes.push({ top, bottom: top + a.clientHeight, what: a.tagName.toLowerCase() });
  }
  const cut = boxes.find((b) => r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5);
  return cut ? `at ${Math.round(r.top)}..${Math.round(r.bottom)}, ${cut.what} shows ${Math.round(cut.top)}..${Math.round(cut.bottom)}` : "";
}

// What is wrong with the ring around what has the focus, or "" when nothing is: the application's own
// ring is an outline of 2 px or more in a style of its own (not the engine's `auto`), or a box shadow of
// that spread, drawn whole inside every box that cuts off what overflows it, with a contrast of 3:1 or
// more against the colours on either side of it (the control's own surface where the ring lies on its
// edge, the surface around it elsewhere), faded as the control is. Runs in the page, once the control has
// come to rest in view.
export async function ringProblem() {
  const el = document.activeElement;
  if (!el || el === document.body) return "nothing has the focus";
  // A ring that fades in is judged as it ends up; a control is judged where its scrolling has brought it.
  for (const a of document.getAnimations()) if (a instanceof CSSTransition) a.finish();
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  const place = () => JSON.stringify(el.getBoundingClientRect());
  for (let before = place(); (await frame(), await frame(), place()) !== before; before = place());
  const style = getComputedStyle(el);
  const px = (v) => parseFloat(v) || 0;

  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "#000";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return { rgb: [r, g, b], a: a / 255 };
  };
  const over = (top, alpha, under) => top.map((c, i) => c * alpha + under[i] * (1 - alpha));
  const chain = [];
  for (let n = el; n; n = n.parentElement) chain.unshift(n);
  const opacityOf = (upTo) => chain.slice(0, upTo + 1).reduce((o, n) => o * px(getComputedStyle(n).opacity), 1);
  // The colour showing through the box of chain[upTo]: every background from the page's down, each faded
  // as its element is.
  const surface = (upTo) =>
    chain.slice(0, upTo + 1).reduce((under, n, i) => {
      const bg = rgba(getComputedStyle(n).backgroundColor);
      return over(bg.rgb, bg.a * opacityOf(i), under);
    }, [255, 255, 255]);
  const luminance = (rgb) =>
    rgb.map((c) => c / 255).map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)).reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };

  let ring;
  if (style.outlineStyle !== "none" && style.outlineStyle !== "auto" && px(style.outlineWidth) >= 2) {
    ring = { color: style.outlineColor, width: px(style.outlineWidth), offset: px(style.outlineOffset) };
  } else {
    // `rgb(…) 0px 0px 0px 2px`, shadows separated by commas outside the colour's brackets.
    const shadows = style.boxShadow === "none" ? [] : style.boxShadow.split(/,(?![^(]*\))/);
    const spread = shadows.map((s) => /^(.*\))\s+(-?[\d.]+)px\s+(-?[\d.]+)px\s+([\d.]+)px\s+(-?[\d.]+)px$/.exec(s.trim()))
      .find((m) => m && !m[0].includes("inset") && px(m[5]) >= 2);
    if (spread) ring = { color: spread[1], width: px(spread[5]), offset: 0 };
  }
  if (!ring) return `no ring of its own (outline ${style.outlineStyle} ${style.outlineWidth}, box shadow ${style.boxShadow})`;

  const own = surface(chain.length - 1);
  const around = surface(chain.length - 2);
  const color = rgba(ring.color);
  const faded = color.a * opacityOf(chain.length - 1);
  const sides = [ring.offset > 0 ? around : own, ring.offset + ring.width > 0 ? around : own];
  const worst = Math.min(...sides.map((side) => contrast(over(color.rgb, faded, side), side)));
  if (worst < 3) return `a ring of ${worst.toFixed(2)}:1 (${ring.color} at ${faded.toFixed(2)})`;

  // The ring's box against the window and every box around it that cuts off what overflows it (a box that
  // scrolls has brought the control into view, with its ring).
  const box = el.getBoundingClientRect();
  const out = Math.max(0, ring.offset + ring.width);
  const edges = { left: box.left - out, right: box.right + out, top: box.top - out, bottom: box.bottom + out };
  if (edges.left < -0.5 || edges.top < -0.5 || edges.right > innerWidth + 0.5 || edges.bottom > innerHeight + 0.5) {
    return "a ring cut off by the window's edge";
  }
  for (const n of chain.slice(0, -1)) {
    const s = getComputedStyle(n);
    const r = n.getBoundingClientRect();
    const inner = { left: r.left + n.clientLeft, top: r.top + n.clientTop };
    const cutsX = s.overflowX !== "visible";
    const cutsY = s.overflowY !== "visible";
    if ((cutsX && (edges.left < inner.left - 0.5 || edges.right > inner.left + n.clientWidth + 0.5)) ||
        (cutsY && (edges.top < inner.top - 0.5 || edges.bottom > inner.top + n.clientHeight + 0.5))) {
      return `a ring cut off by <${n.tagName.toLowerCase()} class="${n.className}">`;
    }
  }
  return "";
}

// What ringProblem finds on a page whose clock is stopped: its wait for frames gets them as the clock is
// moved on a frame at a time, while timers of seconds (a toast's life) stay far ahead.
export async function ringOnStoppedClock(page) {
  let ring;
  const check = page.evaluate(ringProblem).then((problem) => (ring = problem));
  await until(async () => {
    await page.clock.runFor(16);
    return ring !== undefined;
  }, "the ring checked");
  return check;
}

// Presses `key` (Tab, or Shift+Tab) until the focus has gone round `laps` times: a lap ends when the focus
// comes back to the first stop it met, or has fallen to the body twice (having left the page's last stop),
// or, given `inside` (a selector), has left that. Answers every stop met, each with its name, what is wrong
// with its ring, the lap it was met on and an `id` that stays its own through every walk of the page. A date
// field's month, day, year and calendar button take a key each in chromium while the field keeps the focus:
// they make one stop. Fails when a lap meets a stop the first one did not meet there, since the stops after it
// would go unwalked; a stop that holds the focus fails so (a dialog with one control, where the key goes
// round to it, is the exception). With `clockStopped`, the page's clock stays stopped throughout (see
// ringOnStoppedClock).
export async function tabStopsWithRings(page, { key = "Tab", laps = 1, inside, bound = 200, clockStopped = false } = {}) {
  await page.evaluate(() => {
    window.__stopIds ??= new WeakMap();
    window.__walk = { order: [], lap: 1, at: 0, last: null };
  });
  const stops = [];
  let bodies = 0;
  for (let i = 0, parts = 0; i < bound * laps; i++) {
    await page.keyboard.press(key);
    const met = await page.evaluate((inside) => {
      const el = document.activeElement;
      const walk = window.__walk;
      if (inside && !el?.closest(inside)) return "left";
      if (!el || el === document.body) return "body";
      if (el === walk.last && el.matches("input[type=date]")) return "part";
      if (!window.__stopIds.has(el)) window.__stopIds.set(el, (window.__stopCount = (window.__stopCount ?? 0) + 1));
      walk.last = el;
      if (el === walk.order[0]) {
        walk.lap++;
        walk.at = 0;
      }
      if (walk.lap === 1 && walk.order.includes(el)) return "back";
      if (walk.lap > 1 && el !== walk.order[walk.at]) return "astray";
      if (walk.lap === 1) walk.order.push(el);
      walk.at++;
      return "";
    }, inside);
    parts = met === "part" ? parts + 1 : 0;
    if (met === "part" && parts <= 3) continue;
    if (met === "part" || met === "back" || met === "astray") {
      const f = await focusOf(page);
      const where = `${f.tag} "${f.name}" after ${JSON.stringify(stops.map((s) => s.name))}`;
      if (met === "part") assert.fail(`${key} stays in ${where}`);
      if (met === "back") assert.fail(`${key} came back to ${where}, leaving the stops after it unwalked`);
      assert.fail(`${key} met ${where} where its first lap met another stop`);
    }
    if (met === "left" || (met === "body" && ++bodies > 1)) return stops;
    if (met === "body") continue;
    const { lap, id } = await page.evaluate(() => ({ lap: window.__walk.lap, id: window.__stopIds.get(document.activeElement) }));
    if (lap > laps) return stops;
    const ring = () => (clockStopped ? ringOnStoppedClock(page) : page.evaluate(ringProblem));
    stops.push({ ...(await focusOf(page)), ring: await ring(), lap, id });
  }
  return stops;
}

// What is wrong with the ways round that Tab and Shift+Tab took (two answers of tabStopsWithRings): "" when
// Shift+Tab met the stops of Tab's first lap, every one, in the opposite order.
export function roundProblem(forward, backward) {
  const ids = (stops) => stops.filter((s) => s.lap === 1).map((s) => s.id);
  const there = ids(forward);
  const back = ids(backward).reverse();
  const from = back.indexOf(there[0]);
  const turned = from < 0 ? back : [...back.slice(from), ...back.slice(0, from)];
  if (JSON.stringify(turned) === JSON.stringify(there)) return "";
  const names = (stops) => stops.filter((s) => s.lap === 1).map((s) => s.name);
  return `Tab met ${JSON.stringify(names(forward))}, Shift+Tab ${JSON.stringify(names(backward))}`;
}
