import type { FocusEvent, MouseEvent } from "react";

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

// The field a drag of text started in and the part of its text the drag took, until the drag ends: kept as
// the drag starts, since WebKitGTK moves the field's selection about under the pointer as the drag goes.
let dragged: { field: TextField; start: number; end: number } | null = null;
if (typeof window !== "undefined") {
  window.addEventListener(
    "dragstart",
    (e) => {
      const field = e.target;
      const text = field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement;
      dragged = text && field.selectionStart !== null ? { field, start: field.selectionStart, end: field.selectionEnd ?? field.selectionStart } : null;
    },
    true,
  );
  window.addEventListener("dragend", () => (dragged = null), true);
}

/**
 * Takes `text` out of the page's field it was dragged from, as a drop that moves text does, for a field
 * (`to`) that takes its drops itself rather than leave them to the engine. The field it leaves hears an
 * edit, as from the engine's own move; text from elsewhere, or no longer where the drag took it, is left.
 */
export function takeDraggedText(text: string, to: TextField) {
  if (!dragged || dragged.field === to) return;
  const { field, start, end } = dragged;
  if (field.value.slice(start, end) !== text) return;
  field.setRangeText("", start, end, "start");
  field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "deleteByDrag" }));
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
