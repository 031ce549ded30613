import { useSyncExternalStore, type FocusEvent, type MouseEvent } from "react";

type TextField = HTMLInputElement | HTMLTextAreaElement;

// Whether the window has been left since the page last heard a key or a press end. WebKitGTK gives the focus
// back to the field that held it as the window comes back, before the press that brought the window back
// reaches the page: that press enters the field all the same, as if it had not had the focus.
let windowLeft = false;
// The field a press of the middle button is entering, until the press ends. On X the middle button pastes the
// primary selection, which the engine takes from any text selected in the page: selected as the field takes
// the focus, the field's own text would be what the button pastes.
let middlePressOn: EventTarget | null = null;
if (typeof window !== "undefined") {
  window.addEventListener("blur", (e) => {
    if (e.target === window) windowLeft = true;
  });
  window.addEventListener("keydown", () => (windowLeft = false), true);
  window.addEventListener(
    "pointerup",
    () => {
      windowLeft = false;
      middlePressOn = null;
    },
    true,
  );
}

const isTextField = (el: EventTarget | null): el is TextField =>
  el instanceof HTMLTextAreaElement ||
  (el instanceof HTMLInputElement && ["text", "search", "password", "url", "tel"].includes(el.type));

// What a field's text is laid out by, beside its box's size and place.
const LAID_OUT_BY = ["font", "letter-spacing", "word-spacing", "text-transform", "text-indent", "text-align", "direction",
  "tab-size", "line-height", "padding-top", "padding-right", "padding-bottom", "padding-left", "border-top-width",
  "border-right-width", "border-bottom-width", "border-left-width", "font-kerning", "font-feature-settings",
  "font-variant-ligatures", "white-space", "overflow-wrap", "word-break", "-webkit-text-security"];

/**
 * The place in `field`'s text that a caret put at the point (x, y) of the window would take. The engine tells
 * it for no text field, so the field's text is laid out again, hidden, in a box of the field's size and
 * typeface at the same place, and the gap between two letters nearest the point is taken: in a text area the
 * line at the point, then the gap across it.
 */
export function placeAt(field: TextField, x: number, y: number): number {
  const style = getComputedStyle(field);
  const box = field.getBoundingClientRect();
  const single = field instanceof HTMLInputElement;
  const mirror = document.createElement("div");
  for (const name of LAID_OUT_BY) mirror.style.setProperty(name, style.getPropertyValue(name));
  Object.assign(mirror.style, {
    position: "fixed",
    left: `${box.left}px`,
    top: `${box.top}px`,
    // The width that the field's text wraps in: its scroll bar's left out.
    width: `${field.clientWidth + parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth)}px`,
    boxSizing: "border-box",
    borderStyle: "solid",
    margin: "0",
    visibility: "hidden",
    pointerEvents: "none",
    ...(single ? { whiteSpace: "pre" } : {}),
  });
  const text = document.createTextNode(field.value);
  // A mark after the text stands for the place at its end, which may lie on a line of its own.
  const end = document.createTextNode("\u200b");
  mirror.append(text, end);
  document.body.append(mirror);
  try {
    // Measured where the field has scrolled its text to.
    const [px, py] = [x + field.scrollLeft, y + field.scrollTop];
    const value = field.value;
    const range = document.createRange();
    let best = { place: value.length, off: Infinity };
    const consider = (node: Text, from: number, size: number, before: boolean) => {
      range.setStart(node, from);
      range.setEnd(node, from + size);
      const r = range.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) return;
      // A point on the letter's line, then nearest its edge: the line counts first.
      const across = single ? 0 : py < r.top ? r.top - py : py > r.bottom ? py - r.bottom : 0;
      const off = across * 1e6 + Math.abs(px - (before ? r.left : r.right));
      if (off < best.off) best = { place: node === end ? value.length : before ? from : from + size, off };
    };
    for (let i = 0, size = 1; i < value.length; i += size) {
      size = value.codePointAt(i)! > 0xffff ? 2 : 1;
      consider(text, i, size, true);
      // After a line's break is the next line's start.
      if (value[i] !== "\n") consider(text, i, size, false);
    }
    consider(end, 0, 1, true);
    return best.place;
  } finally {
    mirror.remove();
  }
}

// The field a drag of text started in and the part of its text the drag took, until the drag ends: kept as
// the drag starts, since WebKitGTK moves the field's selection about under the pointer as the drag goes.
let dragged: { field: TextField; start: number; end: number } | null = null;

/**
 * How a field takes text dropped on it, where it does not simply take any text at the place it lands:
 * `refusal` answers why it refuses `text` dropped at the place `at` of its text, or null when it takes it;
 * `take`, called with the field focused, puts it in there in place of the engine's insertion.
 */
export interface DropRule {
  refusal: (text: string, at: number) => string | null;
  take?: (text: string, at: number) => void;
}
const dropRules = new WeakMap<TextField, DropRule>();

/** Gives `field` the rule it takes drops by, until the function answered is called. */
export function takeDropsBy(field: TextField, rule: DropRule): () => void {
  dropRules.set(field, rule);
  return () => {
    if (dropRules.get(field) === rule) dropRules.delete(field);
  };
}

// Why the field with the id of the key refused the text last dropped on it, until it is next edited.
const dropRefusals = new Map<string, string>();
const refusalWatchers = new Set<() => void>();
function refuseDrop(field: TextField, line: string | null) {
  if (field.id === "" || (dropRefusals.get(field.id) ?? null) === line) return;
  if (line === null) dropRefusals.delete(field.id);
  else dropRefusals.set(field.id, line);
  refusalWatchers.forEach((watcher) => watcher());
}

/** Why the field `id` refused the text last dropped on it, shown in place until it is next edited; or null. */
export function useDropRefusal(id: string): string | null {
  return useSyncExternalStore(
    (watcher) => {
      refusalWatchers.add(watcher);
      return () => refusalWatchers.delete(watcher);
    },
    () => dropRefusals.get(id) ?? null,
  );
}

/** Makes the edit `command` on `field` at the part from `start` to `end` of its text, as a key would. */
function editAt(field: TextField, start: number, end: number, command: () => void) {
  field.focus({ preventScroll: true });
  field.setSelectionRange(start, end);
  command();
}

/**
 * A drop of text on a field, made here rather than by the engine: WebKitGTK moves the selection of the field a
 * drag of text leaves about under the pointer as the drag goes, and takes out of it, as the drop lands, what
 * is selected then, not what was dragged; the text it puts in the field dropped on is lost now and then. Here
 * the drop goes in at the place under the pointer, as the field's rule allows, and a move takes out of the
 * field the drag left the part it took as it started; with Ctrl held, or from another program, it copies. Both
 * are the engine's own edits (execCommand), heard by the page as typing is and undone as typing is. A field
 * that refuses the text changes neither field and says why under it.
 */
function drop(e: DragEvent) {
  const field = e.target;
  if (!isTextField(field)) return;
  e.preventDefault();
  const text = e.dataTransfer?.getData("text/plain") ?? "";
  if (field.readOnly || field.disabled || text === "") return;
  const at = placeAt(field, e.clientX, e.clientY);
  const rule = dropRules.get(field);
  const refusal = rule?.refusal(text, at) ?? null;
  refuseDrop(field, refusal);
  if (refusal !== null) return;
  const from = dragged !== null && dragged.field.value.slice(dragged.start, dragged.end) === text ? dragged : null;
  // WebKitGTK tells of Ctrl held through a drag only by the one operation the drop then allows.
  const copy = e.ctrlKey || e.dataTransfer?.effectAllowed === "copy";
  let place = at;
  if (from !== null && from.field === field && at >= from.start && at <= from.end) {
    // Dropped on itself: moved nowhere, and a copy goes in as anywhere else.
    if (!copy) return;
  } else if (from !== null && !copy && !from.field.readOnly) {
    const length = from.field.value.length;
    editAt(from.field, from.start, from.end, () => document.execCommand("delete"));
    // What the move took out before the place dropped on moves that place back (a date field keeps its length).
    if (from.field === field && at > from.end) place -= length - field.value.length;
  }
  const before = field.value.length;
  editAt(field, place, place, () => (rule?.take ? rule.take(text, place) : document.execCommand("insertText", false, text)));
  // The dropped text selected, as after the engine's own drop: it may be dragged on again.
  if (!rule?.take) field.setSelectionRange(place, place + field.value.length - before);
}

// The steps of the engine's history that the last drop made (an edit a field makes itself is none), while
// they are the last made or undone: Ctrl+Z undoes them together, and Ctrl+Shift+Z makes them again.
let dropSteps: { count: number; undone: boolean } | null = null;
let engineEdits = 0;

/**
 * Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) in a text field undo and redo the engine's edits, which WebKitGTK leaves
 * to the application to bind. A field that makes its own edits (a date field) has none to undo.
 */
function undoKeys(e: KeyboardEvent) {
  const field = e.target;
  if (!isTextField(field) || e.defaultPrevented || !e.ctrlKey || e.altKey || e.metaKey || dropRules.get(field)?.take) return;
  const key = e.key.toLowerCase();
  const redo = (key === "z" && e.shiftKey) || (key === "y" && !e.shiftKey);
  if (!redo && !(key === "z" && !e.shiftKey)) return;
  e.preventDefault();
  const together = dropSteps !== null && dropSteps.undone === redo ? dropSteps.count : 1;
  const steps = dropSteps;
  for (let i = 0; i < together; i++) document.execCommand(redo ? "redo" : "undo");
  dropSteps = steps && together > 1 ? { ...steps, undone: !redo } : null;
}

if (typeof window !== "undefined") {
  window.addEventListener(
    "dragstart",
    (e) => {
      const field = e.target;
      dragged = isTextField(field) && field.selectionStart !== null
        ? { field, start: field.selectionStart, end: field.selectionEnd ?? field.selectionStart }
        : null;
    },
    true,
  );
  window.addEventListener("dragend", () => (dragged = null), true);
  window.addEventListener(
    "drop",
    (e) => {
      const edits = engineEdits;
      drop(e);
      dropSteps = engineEdits > edits ? { count: engineEdits - edits, undone: false } : null;
    },
    true,
  );
  window.addEventListener("keydown", undoKeys, true);
  window.addEventListener(
    "input",
    (e) => {
      if (!(e instanceof InputEvent) || !isTextField(e.target)) return;
      engineEdits++;
      // Anything else made since, the drop's steps are no longer the last.
      if (!e.inputType.startsWith("history")) dropSteps = null;
    },
    true,
  );
  // A field's refusal of a drop goes as it is next edited.
  window.addEventListener("beforeinput", (e) => isTextField(e.target) && refuseDrop(e.target, null), true);
}

/**
 * Props for a text field whose kept text the next typing replaces: the whole text is selected as the field
 * takes the focus, by the keyboard or by a click or a drag (a click or a drag in the field once it has the
 * focus puts the caret where it lands or selects what it crosses, as usual), but for the middle button, which
 * pastes. The text itself is left as it is.
 */
export const selectWholeOnEntry = {
  onFocus: (e: FocusEvent<TextField>) => {
    const field = e.currentTarget;
    if (field === middlePressOn) return;
    field.select();
    // WebKitGTK puts the caret at the start of a text area that Tab or Shift+Tab reached once the focus
    // event has run, over the selection made above. Select again then, unless the caret has moved since.
    setTimeout(() => {
      if (document.activeElement === field && field.selectionStart === 0 && field.selectionEnd === 0) field.select();
    });
  },
  onMouseDown: (e: MouseEvent<TextField>) => {
    const field = e.currentTarget;
    if (e.button === 1 && document.activeElement !== field) middlePressOn = field;
    if (e.button !== 0 || (document.activeElement === field && !windowLeft)) return;
    // The press would put the caret where it landed, or a drag select what it crossed, over the selection the
    // focus makes. A field given the focus back with the window comes back with its old caret: select here.
    e.preventDefault();
    field.focus();
    field.select();
  },
};
