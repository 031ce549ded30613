/**
 * Keeps the end of a scrolling element in view when the element gets shorter (the toast band opening
 * under it, a smaller window) while its end lay within that height of the view: the last controls, often
 * the ones just used, stay in reach instead of dropping out of sight. Further from the end, nothing moves.
 * Answers the function that stops it, so it serves as a ref callback.
 */
export function keepEndInView(element: HTMLElement | null): (() => void) | undefined {
  if (!element) return undefined;
  let height = element.clientHeight;
  const observer = new ResizeObserver(() => {
    const shrink = height - element.clientHeight;
    height = element.clientHeight;
    const hiddenBefore = element.scrollHeight - element.scrollTop - (height + shrink);
    if (shrink > 0 && hiddenBefore < shrink) element.scrollTop = element.scrollHeight;
  });
  observer.observe(element);
  return () => observer.disconnect();
}
