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
