import type { FocusEvent, MouseEvent } from "react";

type TextField = HTMLInputElement | HTMLTextAreaElement;

/**
 * Props for a text field whose kept text the next typing replaces: the whole text is selected as the field
 * takes the focus, by the keyboard or by a click (a click in the field once it has the focus puts the caret
 * where it lands, as usual). The text itself is left as it is.
 */
export const selectWholeOnEntry = {
  onFocus: (e: FocusEvent<TextField>) => {
    const field = e.currentTarget;
    field.select();
    // WebKitGTK puts the caret at the start of a text area that Tab or Shift+Tab reached once the focus
    // event has run, over the selection made above. Select again then, unless the caret has moved since.
    setTimeout(() => {
      if (document.activeElement === field && field.selectionStart === 0 && field.selectionEnd === 0) field.select();
    });
  },
  onMouseDown: (e: MouseEvent<TextField>) => {
    const field = e.currentTarget;
    if (e.button !== 0 || document.activeElement === field) return;
    // The press would put the caret where it landed, over the selection the focus makes.
    e.preventDefault();
    field.focus();
  },
};
