// What of a dialog falls short of the room it has, shared by the browser journeys and the real-window runs
// (tests/smoke/desktop_dialogs.py reads this file into its page scripts, so the function keeps to itself):
// when the dialog or a box in it (not a field) scrolls for want of room, the dialog ending more than 40 px
// above the window's foot; and each control in it, brought into view in turn, that the pointer cannot reach
// all over: at a point along the middle lines of its box, across and down, the page answers something that
// is neither in it nor another control laid over it (a scroll bar's hit zone over it answers the box that
// scrolls). A disabled control lets the pointer through and is left out. Runs in the page.
export function roomProblems(dialog) {
  const problems = [];
  const scrolls = [dialog, ...dialog.querySelectorAll("*")]
    .filter((e) => ["auto", "scroll"].includes(getComputedStyle(e).overflowY) && !e.matches("input, textarea, select"))
    .some((e) => e.scrollHeight > e.clientHeight + 1);
  const below = innerHeight - dialog.getBoundingClientRect().bottom;
  if (scrolls && below > 40) problems.push(`it scrolls while it leaves ${Math.round(below)} px of the window below it`);
  const controls = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex^="-"])';
  const named = (el) => `${el.tagName.toLowerCase()} ${el.getAttribute("aria-label") || el.id || el.textContent.trim().slice(0, 40)}`;
  for (const el of dialog.querySelectorAll(controls)) {
    if (el.tabIndex < 0 || el.matches(":disabled") || !el.getClientRects().length) continue;
    el.scrollIntoView({ block: "nearest", inline: "nearest" });
    const r = el.getBoundingClientRect();
    const x = (r.left + r.right) / 2;
    const y = (r.top + r.bottom) / 2;
    const points = [[r.right - 1, y], [x, r.bottom - 1]];
    for (let across = r.left + 1; across < r.right; across += 2) points.push([across, y]);
    for (let down = r.top + 1; down < r.bottom; down += 2) points.push([x, down]);
    const answer = (point) => document.elementFromPoint(...point);
    const miss = points.find((point) => !el.contains(answer(point)) && !answer(point)?.closest(controls));
    if (miss) problems.push(`${named(el)} is out of the pointer's reach at ${miss.map(Math.round)}, where ${named(answer(miss) ?? document.body)} is`);
  }
  return problems;
}

// Whether a select's list is open and ready: placed (it is laid out off the window until it has been
// measured), and holding the focus, which it takes (bringing the chosen option into view) once placed.
// Runs in the page.
export function listPlaced() {
  const list = document.querySelector('[role="listbox"]');
  return !!list && !list.closest("[data-radix-popper-content-wrapper]").style.transform.includes("-200%") &&
    list.contains(document.activeElement);
}

// What of an open select's list (its listbox) lies outside the window or out of reach: the list not wholly
// inside the window; each option, brought into view in the list in turn, not then wholly inside the list's
// view, or out of the pointer's reach all over (at a point along the middle lines of its box the page answers
// something outside it, such as the list's scroll bar). Leaves the list scrolled as it was. Runs in the page.
export function listProblems(list) {
  const problems = [];
  const edges = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(",");
  const whole = list.getBoundingClientRect();
  if (whole.top < 0 || whole.left < 0 || whole.bottom > innerHeight || whole.right > innerWidth)
    problems.push(`the list lies at ${edges(whole)} in a window of ${innerWidth}x${innerHeight}`);
  const scroller = [...list.querySelectorAll("*")].find((e) => ["auto", "scroll"].includes(getComputedStyle(e).overflowY));
  const was = scroller?.scrollTop;
  for (const option of list.querySelectorAll('[role="option"]')) {
    option.scrollIntoView({ block: "nearest" });
    const r = option.getBoundingClientRect();
    const b = (scroller ?? list).getBoundingClientRect();
    const view = scroller
      ? { top: b.top + scroller.clientTop, bottom: b.top + scroller.clientTop + scroller.clientHeight }
      : b;
    const name = option.textContent.trim();
    if (r.top < Math.max(view.top, 0) - 0.5 || r.bottom > Math.min(view.bottom, innerHeight) + 0.5) {
      problems.push(`"${name}" at ${edges(r)} shows only partly in the list's view ${Math.round(view.top)}..${Math.round(view.bottom)}`);
      continue;
    }
    const points = [];
    for (let across = r.left + 1; across < r.right; across += 2) points.push([across, (r.top + r.bottom) / 2]);
    for (let down = r.top + 1; down < r.bottom; down += 2) points.push([(r.left + r.right) / 2, down]);
    const miss = points.find((p) => !option.contains(document.elementFromPoint(...p)));
    if (miss) problems.push(`"${name}" is out of the pointer's reach at ${miss.map(Math.round)}`);
  }
  if (scroller) scroller.scrollTop = was;
  return problems;
}

// Records where the newest dialog (or the element that `selector` names) lies in each frame the page draws
// from the next one on, with its size and the window's, in `window.__places` (a new look only when it
// differs from the last one, with the frame it was first seen in); a second call starts the record afresh.
// A dialog's size is also counted each time its own placement sees it change (a resize observer made after
// the dialog's, so answered after it): a size that came and went between two looks, which the dialog was
// placed anew for, counts as a change of size too. Runs in the page.
export function recordPlaces(selector) {
  window.__places = [];
  window.__placesOf = selector ?? null;
  if (window.__placesLooking) return;
  window.__placesLooking = true;
  let frame = 0;
  let resized = 0;
  let sizing = null;
  const sizes = new ResizeObserver(() => ++resized);
  const look = () => {
    ++frame;
    const dialog = window.__placesOf ? document.querySelector(window.__placesOf) : [...document.querySelectorAll('[role="dialog"]')].at(-1);
    const watched = window.__placesOf ? null : dialog;
    if (watched !== sizing) {
      if (sizing) sizes.unobserve(sizing);
      if (watched) sizes.observe(watched);
      sizing = watched;
    }
    if (dialog) {
      const r = dialog.getBoundingClientRect();
      const place = { at: [r.left, r.top].map(Math.round), size: [r.width, r.height, innerWidth, innerHeight, resized].map(Math.round) };
      const last = window.__places.at(-1);
      if (!last || JSON.stringify([place.at, place.size]) !== JSON.stringify([last.at, last.size])) window.__places.push({ ...place, frame });
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// Each move of the dialog (or element) that recordPlaces saw while neither it nor the window changed size, as
// "x,y → x,y". A frame's look comes before the frame is laid out, so a dialog placed anew as its size
// changes shows in its new place one look after the look that shows its new size: that move is its answer
// to the change. With `byWindowOnly`, only a window of a new size excuses a move: a field that grows as it
// is typed in is to keep its place all the same. Runs in the page.
export function placesMoved(byWindowOnly = false) {
  const places = window.__places;
  const sizeOf = (i) => JSON.stringify(byWindowOnly ? places[i].size.slice(2, 4) : places[i].size);
  const sized = (i) => i >= 1 && sizeOf(i) !== sizeOf(i - 1);
  const moves = [];
  for (let i = 1; i < places.length; ++i) {
    const [was, now] = [places[i - 1], places[i]];
    if (`${was.at}` === `${now.at}` || sized(i) || (sized(i - 1) && now.frame === was.frame + 1)) continue;
    moves.push(`${was.at} → ${now.at}`);
  }
  return moves;
}

// Scrolls the main area down from its top, step by step, to the first place where a toast lies over some
// of its controls; answers each of those with a point of it under a toast's body (off the toasts' own
// buttons) and whether the page's hit test there reaches it: [name, x, y, reached]. Runs in the page.
export function controlsThroughToasts() {
  const main = document.querySelector("main");
  const inside = (r, x, y) => r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
  for (let top = 0; top <= main.scrollHeight; top += 16) {
    // The boxes read below are laid out afresh for the new place.
    main.scrollTop = top;
    const toasts = [...document.querySelectorAll("li[data-variant]")].map((t) => t.getBoundingClientRect());
    const buttons = [...document.querySelectorAll("li[data-variant] button")].map((b) => b.getBoundingClientRect());
    const view = main.getBoundingClientRect();
    const found = [];
    for (const c of main.querySelectorAll('button, a[href], input, [role="combobox"]')) {
      if (c.disabled) continue;
      const r = c.getBoundingClientRect();
      const t = toasts.find((t) => Math.min(r.right, t.right, view.right) - Math.max(r.left, t.left, view.left) >= 4 &&
        Math.min(r.bottom, t.bottom, view.bottom) - Math.max(r.top, t.top, view.top) >= 4);
      if (!t) continue;
      const x = (Math.max(r.left, t.left, view.left) + Math.min(r.right, t.right, view.right)) / 2;
      const y = (Math.max(r.top, t.top, view.top) + Math.min(r.bottom, t.bottom, view.bottom)) / 2;
      if (buttons.some((b) => inside(b, x, y))) continue;
      found.push([c.getAttribute("aria-label") || c.textContent.trim(), x, y, c.contains(document.elementFromPoint(x, y))]);
    }
    if (found.length > 0) return found;
  }
  return [];
}

// Where each control inside `root` (a dialog, the main area) lies, as "name: left,top", in the order the
// page holds them: two looks compared tell what moved. Runs in the page.
export function controlPlaces(root) {
  const controls = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex^="-"])';
  return [...root.querySelectorAll(controls)]
    .filter((el) => el.getClientRects().length > 0)
    .map((el) => {
      const r = el.getBoundingClientRect();
      const name = el.getAttribute("aria-label") || el.id || el.textContent.trim().slice(0, 30);
      return `${el.localName} ${name}: ${Math.round(r.left)},${Math.round(r.top)}`;
    });
}
