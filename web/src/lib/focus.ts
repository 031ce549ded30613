// Where the keyboard's place goes when whatever held it closes or leaves the page: back to the control that
// opened a dialog, to the control beside one that went away, or to the page's heading. Never to the body,
// where the next Tab would start again at the top of the window.

/** The event a disabled Button that keeps the focus takes it by (a disabled element cannot be focused). */
export const TAKE_FOCUS = "pelto:take-focus";

// What Tab stops at. Those taken out of the Tab order are left out too: a tab of a tab list that is not the
// chosen one would be chosen by taking the focus.
const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
]
  .map((s) => `${s}:not([tabindex^="-"])`)
  .join(", ");

/** The control that had the focus when each open dialog (its content element) opened. */
const openers = new WeakMap<Element, Element>();

/** Remembers `opener` as the control a dialog's content element hands the focus back to. */
export function rememberOpener(content: Element, opener: Element | null): void {
  if (opener && opener !== document.body) openers.set(content, opener);
}

/** The element that has the focus now, or null when only the body has it. */
export function focusedElement(): Element | null {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

let lastFocused: Element | null = null;
if (typeof document !== "undefined") {
  document.addEventListener("focusin", (e) => {
    lastFocused = e.target instanceof Element ? e.target : null;
  });
}

/**
 * The control a dialog opening now was opened from: the one with the focus, or, when the focus has just
 * gone with what held it (the command palette closing as its item opens a dialog), the one that had it last.
 */
export function openingControl(): Element | null {
  return focusedElement() ?? lastFocused;
}

/** Focuses `el` without scrolling; answers whether it took the focus (hidden, disabled or gone ones don't). */
export function tryFocus(el: Element | null | undefined): boolean {
  if (!(el instanceof HTMLElement) || !el.isConnected) return false;
  // A disabled Button that keeps the focus takes it through this event; any other disabled one ignores it.
  if (el instanceof HTMLButtonElement && el.disabled) el.dispatchEvent(new Event(TAKE_FOCUS));
  else el.focus({ preventScroll: true });
  return document.activeElement === el;
}

/**
 * Focuses `el` without scrolling, showing its ring even when the last thing the user did was a click (after
 * which the engines show none on a control that the page focuses itself); answers whether it took the focus.
 */
export function focusShowingRing(el: HTMLElement | null): boolean {
  if (!el?.isConnected) return false;
  // Not yet in TypeScript's FocusOptions; both engines read it.
  const options: FocusOptions & { focusVisible: boolean } = { preventScroll: true, focusVisible: true };
  el.focus(options);
  return document.activeElement === el;
}

/**
 * The stop a tab list makes in the Tab order: its chosen tab. The list itself takes the focus only to hand
 * it on to that tab, and Shift+Tab from the tab leaves the list without stopping on it.
 */
function tabListStop(list: Element): Element {
  return list.querySelector('[role="tab"][aria-selected="true"]:not([disabled])') ?? list;
}

const shown = (el: Element) =>
  typeof el.checkVisibility === "function" ? el.checkVisibility({ checkVisibilityCSS: true }) : el.getClientRects().length > 0;

/** The stops of the Tab key inside `root`, in the order Tab walks them: what the engine's Tab can focus, shown. */
function tabStopsOf(root: Element): Element[] {
  const stops: Element[] = [];
  for (const el of root.querySelectorAll<HTMLElement>("*")) {
    const list = el.closest('[role="tablist"]');
    if (list && root.contains(list)) {
      if (el === list) stops.push(tabListStop(list));
      continue;
    }
    if (el.tabIndex >= 0 && !el.matches(':disabled, input[type="hidden"]')) stops.push(el);
  }
  return stops.filter(shown);
}

/** Whether the stop `stop` lies before `el` in the Tab order (not around it). */
const before = (stop: Element, el: Element) =>
  stop !== el && !stop.contains(el) && (stop.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;

/**
 * Takes Tab round `root` (an open dialog) from its ends, as a key the engine would otherwise send out of it:
 * Tab from its last stop (or past it) to its first, Shift+Tab from its first (or from before it: the dialog
 * itself, focused by a click on its text) to its last. The stop reached shows its ring, as one the engine's
 * own Tab reaches does, though the pointer made the last move. Answers whether it moved the focus.
 */
export function wrapTab(root: Element, backwards: boolean): boolean {
  const active = document.activeElement;
  if (!active || !root.contains(active)) return false;
  const stops = tabStopsOf(root);
  const atEnd = backwards ? !stops.some((s) => before(s, active)) : !stops.some((s) => before(active, s));
  const to = backwards ? stops.at(-1) : stops[0];
  if (!atEnd || !(to instanceof HTMLElement)) return false;
  focusShowingRing(to);
  return true;
}

/** Focuses the current page's heading (focusable from script only), else the page's first control. */
export function focusPageStart(): boolean {
  const main = document.querySelector("main");
  if (!main) return false;
  if (tryFocus(main.querySelector("h1"))) return true;
  return Array.from(main.querySelectorAll(TABBABLE)).some((el) => tryFocus(el));
}

/**
 * Hands the focus back after a dialog closed: to its opener; when the opener went with another dialog (a
 * dialog opened from the command palette), to that dialog's opener; when none of them is there any more, to
 * the page's heading.
 */
export function returnFocus(opener: Element | null | undefined): void {
  // Something (the dialog opened in this one's place) has taken the focus already.
  if (focusedElement()) return;
  let el = opener ?? null;
  for (let hop = 0; el && hop < 8; hop++) {
    if (tryFocus(el)) return;
    const dialog = el.closest('[role="dialog"], [role="alertdialog"]');
    el = dialog ? (openers.get(dialog) ?? null) : null;
  }
  focusPageStartSoon();
}

/** Focuses the current page's start now, or as soon as the page shows one, unless the user moves first. */
export function focusPageStartSoon(): void {
  if (!focusPageStart()) keeper.waitForPage();
}

/** Whether anything inside `root` (not `root` itself) is a stop of the Tab key. */
export function holdsTabStop(root: Element): boolean {
  return root.querySelector(TABBABLE) !== null;
}

function tabbablesIn(root: Element): Element[] {
  return Array.from(root.querySelectorAll(TABBABLE));
}

/**
 * Focuses the control nearest to where a removed piece of the page stood: the first that follows it (the
 * one the next Tab would have reached), else the last before it.
 */
function focusNear(record: MutationRecord, region: Element): boolean {
  const all = tabbablesIn(region);
  const after = record.nextSibling?.isConnected ? record.nextSibling : null;
  const before = record.previousSibling?.isConnected ? record.previousSibling : null;
  const at = (anchor: Node, el: Element, side: number) =>
    anchor.contains(el) || (anchor.compareDocumentPosition(el) & side) !== 0;
  if (after && all.filter((el) => at(after, el, Node.DOCUMENT_POSITION_FOLLOWING)).some((el) => tryFocus(el))) return true;
  const earlier = all.filter((el) => before && at(before, el, Node.DOCUMENT_POSITION_PRECEDING)).reverse();
  if (earlier.some((el) => tryFocus(el))) return true;
  const parent = record.target instanceof Element && record.target.isConnected ? record.target : null;
  if (parent && parent !== region && tabbablesIn(parent).some((el) => tryFocus(el))) return true;
  return false;
}

/**
 * Watches the page area for a focused control that leaves the page (a row archived, a page left through
 * the palette) and moves the focus beside it. Dialogs hand the focus back themselves and are left alone.
 */
class FocusKeeper {
  private last: Element | null = null;
  private waiting = false;
  private users = 0;
  private observer: MutationObserver | null = null;

  private readonly onFocusIn = (e: FocusEvent) => {
    this.last = e.target instanceof Element ? e.target : null;
    this.waiting = false;
  };

  // Focus given up to the body on purpose (a click on empty space) is the user's choice: forget the control.
  private readonly onFocusOut = (e: FocusEvent) => {
    const left = e.target;
    if (e.relatedTarget !== null || !(left instanceof Element)) return;
    setTimeout(() => {
      if (this.last === left && left.isConnected && !focusedElement()) this.last = null;
    }, 0);
  };

  private readonly onPointerDown = () => {
    this.waiting = false;
  };

  private readonly onMutations = (records: MutationRecord[]) => {
    if (focusedElement()) return;
    if (this.waiting) {
      if (focusPageStart()) this.waiting = false;
      return;
    }
    const lost = this.last;
    if (!lost || lost.isConnected || lost.closest('[role="dialog"], [role="alertdialog"]')) return;
    const record = records.find((r) => Array.from(r.removedNodes).some((n) => n === lost || n.contains(lost)));
    const region = record && record.target instanceof Element ? record.target.closest("main") : null;
    if (!record || !region) return;
    this.last = null;
    // When the page's heading went too, another page was opened: it starts at its own heading.
    const pageLeft = records.some((r) =>
      Array.from(r.removedNodes).some((n) => n instanceof Element && (n.matches("h1") || n.querySelector("h1"))),
    );
    // Handed on before the turn ends, so a key already waiting never starts from the body; anything queued
    // in the same turn to hand the focus on by itself (a closing dialog's return) goes first.
    queueMicrotask(() => {
      if (focusedElement()) return;
      if (!(pageLeft ? focusPageStart() : focusNear(record, region) || focusPageStart())) this.waitForPage();
    });
  };

  /** Focuses the page's start as soon as there is one (a page still loading), unless the user moves first. */
  waitForPage(): void {
    this.waiting = this.observer !== null;
  }

  install(): () => void {
    if (this.users++ === 0) {
      document.addEventListener("focusin", this.onFocusIn);
      document.addEventListener("focusout", this.onFocusOut);
      document.addEventListener("pointerdown", this.onPointerDown);
      this.observer = new MutationObserver(this.onMutations);
      this.observer.observe(document.body, { childList: true, subtree: true });
    }
    return () => {
      if (--this.users > 0) return;
      document.removeEventListener("focusin", this.onFocusIn);
      document.removeEventListener("focusout", this.onFocusOut);
      document.removeEventListener("pointerdown", this.onPointerDown);
      this.observer?.disconnect();
      this.observer = null;
      this.last = null;
      this.waiting = false;
    };
  }
}

const keeper = new FocusKeeper();

/** Starts keeping the focus on the page (see FocusKeeper); answers the function that stops it. */
export function keepFocusOnThePage(): () => void {
  return keeper.install();
}
