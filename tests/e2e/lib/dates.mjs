// Date fields edited with real keys, their text and caret written as the component's own table writes them:
// the caret as "|", a selection in brackets ("2024-0|3-01", "[2024-03-01]").
import { assert } from "./app.mjs";

// In the page: the field's text with its caret or selection.
const stateOf = (f) => {
  const [start, end, v] = [f.selectionStart, f.selectionEnd, f.value];
  return start === end ? `${v.slice(0, start)}|${v.slice(start)}` : `${v.slice(0, start)}[${v.slice(start, end)}]${v.slice(end)}`;
};

export const rights = (count) => Array(count).fill("ArrowRight");

// Fills the date field `field` with `text` (unless null), presses `keys` on it one by one (Playwright's key
// names; a digit is typed) and checks that it then reads `after`, waiting a few seconds at most for it.
export async function editDateByKeys(page, field, text, keys, after, what) {
  if (text !== null) await field.fill(text);
  else await field.focus();
  // The field selects its text again from a task of its own as it takes the focus: that task runs first.
  await field.evaluate(() => new Promise((done) => setTimeout(done)));
  for (const key of keys) await page.keyboard.press(key);
  const deadline = Date.now() + 5000;
  let state = await field.evaluate(stateOf);
  while (state !== after && Date.now() < deadline) state = await field.evaluate(stateOf);
  assert.equal(state, after, what);
}

// Puts `text` on the clipboard, presses `keys` on the date field `field` and then Ctrl+V, as a user pastes, and
// checks that the field then reads `after`. The page's context must be allowed the clipboard.
export async function pasteIntoDate(page, field, text, keys, after, what) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await editDateByKeys(page, field, null, [...keys, "ControlOrMeta+V"], after, what);
}

// Selects `text` in the one-line field `from` and drags it with the pointer onto the middle of the field `to`,
// as a user moves text from one field to another: pressed on the selection's first letter, moved in steps.
export async function dragText(page, from, text, to) {
  const [x, y] = await from.evaluate((f, t) => {
    const start = f.value.indexOf(t);
    if (start < 0) throw new Error(`${JSON.stringify(t)} is not in ${JSON.stringify(f.value)}`);
    f.focus();
    f.setSelectionRange(start, start + t.length);
    // Where the letter lies: the field's own font measures the text before it.
    const s = getComputedStyle(f);
    const pen = document.createElement("canvas").getContext("2d");
    pen.font = s.font;
    const r = f.getBoundingClientRect();
    const left = r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft) - f.scrollLeft;
    return [left + pen.measureText(f.value.slice(0, start)).width + pen.measureText(t[0]).width / 2, r.top + r.height / 2];
  }, text);
  const target = await to.boundingBox();
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 8 });
  await page.mouse.up();
}
