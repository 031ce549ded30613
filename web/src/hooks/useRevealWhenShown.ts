import { useEffect, useRef, useState } from "react";

/**
 * Brings a thing the user just asked for into view: after `reveal(id)`, the element under `ref` is scrolled
 * into the window once it shows `shownId` equal to that id, and only then. In a small window the new thing
 * can land below the fold, away from the button that made it; waiting for it to show keeps the scroll from
 * happening before the answer has arrived.
 */
export function useRevealWhenShown<T extends HTMLElement>(shownId: string | undefined) {
  const ref = useRef<T>(null);
  const [revealId, setRevealId] = useState<string | null>(null);
  useEffect(() => {
    if (revealId == null || shownId !== revealId) return;
    ref.current?.scrollIntoView({ block: "nearest" });
    setRevealId(null);
  }, [revealId, shownId]);
  return { ref, reveal: setRevealId };
}
