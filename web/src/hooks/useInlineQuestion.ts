import { useId, useLayoutEffect, useRef, useState } from "react";
import { tryFocus } from "@/lib/focus";

/**
 * A yes/no question asked in place of the control that asks it (a Delete that turns into "Delete? Delete /
 * Keep"). The question takes the focus as it shows, on its answer that changes nothing, and Keep gives the
 * focus back to the control that asked, so the keyboard stays where the user works. The question's group
 * is labelled by the element with `labelId`, so it is read out as the focus enters it.
 */
export function useInlineQuestion() {
  const [asking, setAsking] = useState(false);
  const askRef = useRef<HTMLButtonElement>(null);
  const keepRef = useRef<HTMLButtonElement>(null);
  const labelId = useId();
  const moved = useRef(false);
  useLayoutEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    tryFocus(asking ? keepRef.current : askRef.current);
  }, [asking]);
  const answer = (next: boolean) => {
    moved.current = true;
    setAsking(next);
  };
  return { asking, askRef, keepRef, labelId, ask: () => answer(true), keep: () => answer(false) };
}
