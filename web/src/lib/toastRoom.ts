/** The toasts' room at the foot of the window in pixels (`--toast-room` of the style sheet). */
export function toastRoom(): number {
  return parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--toast-room")) || 0;
}
