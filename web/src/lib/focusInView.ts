/**
 * Keeps the control that takes the focus wholly in view, with its ring (the ring's scroll margin), in every
 * box around it that scrolls: the engines scroll a text field reached by Tab only until its caret shows,
 * and a focus moved from script without scrolling (a dialog's Tab that wraps from its last control to its
 * first, the focus handed back when something closes) scrolls nothing. A focus the pointer gives is left as
 * it is: what the pointer pressed must not move under it before the press ends. Answers the function that
 * stops it.
 */
export function keepFocusInView(): () => void {
  let pressing = false;
  const onPointerDown = () => {
    pressing = true;
  };
  const onPointerEnd = () => {
    pressing = false;
  };
  const onFocusIn = (e: FocusEvent) => {
    const el = e.target;
    if (pressing || !(el instanceof Element)) return;
    reveal(el);
  };
  const listeners: [EventTarget, string, EventListener][] = [
    [document, "pointerdown", onPointerDown],
    [document, "pointerup", onPointerEnd],
    [document, "pointercancel", onPointerEnd],
    // A press whose end the page never hears (it opened a native dialog) gives way to the next key.
    [document, "keydown", onPointerEnd],
    [document, "focusin", onFocusIn as EventListener],
  ];
  for (const [target, type, listener] of listeners) target.addEventListener(type, listener, true);
  return () => {
    for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, true);
  };
}

/** Scrolls what holds `el` no further than brings it wholly into view (a focused control with its ring). */
export function reveal(el: Element) {
  el.scrollIntoView({ block: "nearest", inline: "nearest" });
  // WebKit brings an <svg> (a chart that takes the focus) into view by the box of what it draws, which lies
  // inside the svg's own box, so the top of a chart brought down from above stayed under the page's header.
  if (el instanceof SVGElement) revealBox(el);
}

/** Scrolls each box around `el` that scrolls up or down just far enough to show `el`'s own box and scroll margin. */
function revealBox(el: Element) {
  const style = getComputedStyle(el);
  const above = parseFloat(style.scrollMarginTop) || 0;
  const below = parseFloat(style.scrollMarginBottom) || 0;
  for (let box = el.parentElement; box; box = box.parentElement) {
    if (!["auto", "scroll"].includes(getComputedStyle(box).overflowY)) continue;
    const r = el.getBoundingClientRect();
    const top = box.getBoundingClientRect().top + box.clientTop;
    const over = top - (r.top - above);
    const under = r.bottom + below - (top + box.clientHeight);
    if (over > 0.5) box.scrollTop -= over;
    else if (under > 0.5) box.scrollTop += Math.min(under, -over);
  }
}
