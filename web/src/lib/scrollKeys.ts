// The main area scrolls on its own, apart from the navigation beside it. A key that scrolls a page, pressed
// while a navigation link has the focus (the link just pressed to open the page), would scroll only the
// link's own scrolling ancestors, none of which is the main area: the engine scrolls nothing. Such a key
// scrolls the main area instead, by the steps the engines use.

/** One arrow key's step, in pixels. */
const LINE = 40;

interface ScrollKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/**
 * Where `key` moves a scrolled box of `view` visible pixels from `top` (the new scrollTop, clamped by the
 * browser), or null for a key that scrolls nothing.
 */
export function scrolledTo(key: ScrollKey, view: number, top: number, height: number): number | null {
  if (key.ctrlKey || key.altKey || key.metaKey) return null;
  const page = Math.max(1, Math.round(view * 0.875));
  if (key.key === " ") return top + (key.shiftKey ? -page : page);
  if (key.shiftKey) return null;
  switch (key.key) {
    case "PageDown":
      return top + page;
    case "PageUp":
      return top - page;
    case "ArrowDown":
      return top + LINE;
    case "ArrowUp":
      return top - LINE;
    case "Home":
      return 0;
    case "End":
      return height;
    default:
      return null;
  }
}

/**
 * Scrolls the page's main area by a scrolling key pressed on a navigation link outside it; leaves every
 * other key, and any key another handler has taken, to the engine.
 */
export function scrollMainFromNavigation(e: KeyboardEvent): void {
  const target = e.target;
  if (e.defaultPrevented || !(target instanceof HTMLAnchorElement) || !target.closest("nav")) return;
  const main = document.querySelector("main");
  if (!main || main.contains(target) || target.closest('[role="dialog"], [role="alertdialog"]')) return;
  const to = scrolledTo(e, main.clientHeight, main.scrollTop, main.scrollHeight);
  if (to === null) return;
  e.preventDefault();
  main.scrollTo({ top: to });
}
