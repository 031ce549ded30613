// Where the keyboard's place is on a page, for the journeys' checks and their failure messages.
import { assert } from "./app.mjs";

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

