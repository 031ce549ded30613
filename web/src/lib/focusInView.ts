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
}
