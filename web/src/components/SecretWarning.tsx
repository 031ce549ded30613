import { useLayoutEffect, useRef, type HTMLAttributes } from "react";
import { cn } from "@/lib/utils";
import { SECRET_WARNINGS, type SecretKind } from "@/lib/secretScreen";

/**
 * A field, or a row of fields, with the warning of the secret its text holds (none when `kind` is null).
 * The warning lies over what is next to the field instead of taking room among it, so nothing around the
 * field moves as it comes or goes, whatever the pointer rests on: it lies under the field, or above it where
 * only that is wholly in view. The controls it lies over are out of reach (inert) while it is there: Tab
 * passes them by, rather than stopping on a control that cannot be seen.
 */
export function SecretWarned({ kind, className, children, ...props }: HTMLAttributes<HTMLDivElement> & { kind: SecretKind | null }) {
  return (
    <div className={cn("relative", className)} {...props}>
      {/* First, so that the last of the children stays the last, spaced as it was. */}
      {kind === null ? null : <SecretWarning kind={kind} />}
      {children}
    </div>
  );
}

const GAP = 4;
// As wide as the field, and where the field is narrower, as wide as this (as far as the view allows).
const MIN_WIDTH = 320;
const CONTROLS = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex^="-"])';

function SecretWarning({ kind }: { kind: SecretKind }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = ref.current;
    const field = box?.parentElement;
    if (!box || !field) return;
    let covered: HTMLElement[] = [];
    const place = () => {
      release(covered);
      const view = visibleArea(field);
      const at = field.getBoundingClientRect();
      box.style.width = `${Math.max(at.width, Math.min(MIN_WIDTH, view.right - at.left))}px`;
      const fitsBelow = at.bottom + GAP + box.offsetHeight <= view.bottom;
      const fitsAbove = at.top - GAP - box.offsetHeight >= view.top;
      const above = !fitsBelow && fitsAbove;
      box.style.top = above ? "" : `calc(100% + ${GAP}px)`;
      box.style.bottom = above ? `calc(100% + ${GAP}px)` : "";
      covered = coverControls(box, field, view);
    };
    place();
    // Placed afresh as the field or the window changes size (a field that grows as it is typed in).
    const observer = new ResizeObserver(place);
    observer.observe(field);
    observer.observe(document.documentElement);
    return () => {
      observer.disconnect();
      release(covered);
    };
  }, [kind]);
  return (
    <div ref={ref} role="alert" className="absolute left-0 z-30 m-0 rounded-md border border-destructive/60 bg-card shadow-lg">
      <p className="rounded-md bg-destructive/10 p-3 text-sm text-destructive">{SECRET_WARNINGS[kind]}</p>
    </div>
  );
}

interface Area {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** The part of the window in which `el` can be seen: inside every box around it that scrolls. */
function visibleArea(el: Element): Area {
  const area = { top: 0, bottom: innerHeight, left: 0, right: innerWidth };
  for (let box = el.parentElement; box; box = box.parentElement) {
    const style = getComputedStyle(box);
    if (!["auto", "scroll", "hidden", "clip"].includes(style.overflowY)) continue;
    const r = box.getBoundingClientRect();
    const top = r.top + box.clientTop;
    const left = r.left + box.clientLeft;
    area.top = Math.max(area.top, top);
    area.bottom = Math.min(area.bottom, top + box.clientHeight);
    area.left = Math.max(area.left, left);
    area.right = Math.min(area.right, left + box.clientWidth);
  }
  return area;
}

/** Makes inert the controls that the warning lies over (in the view), but for the field's own; answers them. */
function coverControls(box: HTMLElement, field: HTMLElement, view: Area): HTMLElement[] {
  const r = box.getBoundingClientRect();
  const over = {
    top: Math.max(r.top, view.top),
    bottom: Math.min(r.bottom, view.bottom),
    left: Math.max(r.left, view.left),
    right: Math.min(r.right, view.right),
  };
  const scope = field.closest('[role="dialog"]') ?? field.closest("main") ?? document.body;
  const covered: HTMLElement[] = [];
  for (const el of scope.querySelectorAll<HTMLElement>(CONTROLS)) {
    if (field.contains(el) || el.inert || el.contains(document.activeElement)) continue;
    const c = el.getBoundingClientRect();
    if (c.width === 0 || c.height === 0) continue;
    if (c.right > over.left && c.left < over.right && c.bottom > over.top && c.top < over.bottom) {
      el.inert = true;
      covered.push(el);
    }
  }
  return covered;
}

function release(covered: HTMLElement[]) {
  for (const el of covered) el.inert = false;
}
