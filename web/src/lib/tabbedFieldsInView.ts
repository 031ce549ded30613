/**
 * Brings a text field that the Tab key reached into view with its ring (the ring's scroll margin): the
 * engines scroll such a field only until its caret shows, which can leave the field's foot and its ring
 * under the edge of the window. Answers the function that stops it.
 */
export function keepTabbedFieldsInView(): () => void {
  let tabbed = false;
  const onKeyDown = (e: KeyboardEvent) => {
    tabbed = e.key === "Tab";
  };
  const onPointerDown = () => {
    tabbed = false;
  };
  const onFocusIn = (e: FocusEvent) => {
    const field = e.target;
    if (!tabbed || !(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement)) return;
    tabbed = false;
    field.scrollIntoView({ block: "nearest", inline: "nearest" });
  };
  document.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("pointerdown", onPointerDown, true);
  document.addEventListener("focusin", onFocusIn);
  return () => {
    document.removeEventListener("keydown", onKeyDown, true);
    document.removeEventListener("pointerdown", onPointerDown, true);
    document.removeEventListener("focusin", onFocusIn);
  };
}
