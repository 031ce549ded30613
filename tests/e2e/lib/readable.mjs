// What of the page cannot be read whole, shared by the browser journeys and the real-window runs
// (tests/smoke/desktop_layout.py reads this file into its page scripts, so the function keeps to itself):
// each text cut short (by an ellipsis, a clamp to so many lines or a box that clips it) and each box that
// scrolls sideways (a table, the main area). A select shows its value on one line in its field and whole in
// its list, and a toast in the pile whole once the pile is opened: both are left out. Runs in the page.
export function unreadable() {
  const found = [];
  const named = (el) => `<${el.localName}> "${el.textContent.trim().slice(0, 40)}"`;
  for (const el of document.querySelectorAll("body *")) {
    if (el.closest('[role="combobox"], [data-toast-pile], input, textarea, svg')) continue;
    if (!el.checkVisibility({ checkVisibilityCSS: true })) continue;
    // Text read only by screen readers lies in a box of a pixel, clipped on purpose.
    if (el.clientWidth <= 1) continue;
    const s = getComputedStyle(el);
    const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
    const wide = el.scrollWidth - el.clientWidth;
    if (["auto", "scroll"].includes(s.overflowX) && wide > 1) found.push(`${named(el)} scrolls sideways: ${el.scrollWidth} px in ${el.clientWidth}`);
    else if (ownText && s.overflowX !== "visible" && wide > 1) found.push(`${named(el)} is cut short: ${el.scrollWidth} px in ${el.clientWidth}`);
    if (s.webkitLineClamp !== "none" && el.scrollHeight > el.clientHeight + 1) found.push(`${named(el)} is cut to ${s.webkitLineClamp} lines`);
  }
  return found;
}
