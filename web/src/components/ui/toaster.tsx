import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import * as ToastPrimitive from "@radix-ui/react-toast";
import { X } from "lucide-react";
import { cva } from "class-variance-authority";
import { cn } from "@/lib/utils";
import { focusPageStart, tryFocus } from "@/lib/focus";
import { closeDialogHoldingFocus } from "./dialog";
import { TOAST_DURATION_MS, useToastStore, type ToastItem } from "./toast-store";

// `piled:` (index.css) styles a toast while the toasts lie in their pile, none of them holding the focus.
// There each toast is cut to its height in the pile: each older one to its title row (`--toast-peek`
// showing above the next, which overlaps its foot by 4 px), inset a little more at each step back; the
// newest, in front, to a title line and as many lines of its text (`--toast-lines`) as the room the older
// ones leave it holds: two lines under two older toasts (`--toast-front`), three under one, five alone, so a
// refusal of a few lines shows whole. The page keeps room for the tallest pile at its end, so whatever the
// texts, no toast covers a control there.
const toastVariants = cva(
  [
    "relative flex w-full shrink-0 items-start gap-3 overflow-hidden rounded-lg border p-4 pr-8 shadow-lg wrap-anywhere data-[state=closed]:opacity-0 transition-opacity",
    // The toast's body lets the pointer through to the page under it; only its buttons take it.
    "pointer-events-none [&_:is(button,a)]:pointer-events-auto",
    "[--toast-lines:2] nth-2:last:[--toast-lines:3] only:[--toast-lines:5]",
    "piled:max-h-[calc(var(--toast-front)_+_(var(--toast-lines)_-_2)_*_1.25rem)]",
    "piled:not-last:-mb-1 piled:not-last:max-h-[calc(var(--toast-peek)+0.25rem)] piled:not-last:w-auto piled:not-last:py-2.5",
    "piled:nth-last-2:mx-2 piled:nth-last-3:mx-4",
  ],
  {
    variants: {
      variant: {
        default: "border-border bg-card text-foreground",
        success: "border-success/40 bg-card text-foreground",
        destructive: "border-destructive bg-destructive text-destructive-foreground [--color-ring:var(--color-destructive-foreground)]",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

// A new toast's element goes last in the viewport, so the last one is the newest, at the foot of the column.
// The keyboard's focus in them stands them apart with their whole texts, while the focus is in one of them
// (also on its Close, so that pressing an older one's Close does not fold the column away under the
// pointer). The pointer does not: a click on a toast's body lands on the page under it, and a column grown
// under a resting pointer would lie over the controls it then moves to. A column taller than the window
// scrolls. F8 gives the column itself the focus: it reaches the window's right and bottom edges, so its
// ring lies inside it.
const columnClasses =
  "flex max-h-dvh w-full flex-col overflow-y-auto p-4 -outline-offset-2 has-[>li:focus-within]:gap-2";

/**
 * The toast area in the lower right corner over the page. It takes no room of its own, so nothing moves
 * when a toast comes or goes; the page keeps `--toast-room` free at its end and the dialogs above it.
 * Toasts lie in a pile there, the newest in front and each older one's title row showing above it, so each
 * can be read and they cover no control at a page's end. The keyboard's focus (F8) stands them apart in a
 * column, to be read whole and closed one by one. Only the toasts' buttons take clicks: a click aimed at a
 * control a toast lies over reaches that control.
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  const area = useRef<HTMLDivElement>(null);
  const leaving = useFocusOutlivingToasts(area, toasts);
  return (
    <ToastPrimitive.Provider duration={TOAST_DURATION_MS} swipeDirection="right">
      {toasts.map((t) => (
        <Toast key={t.id} toast={t} onClose={() => dismiss(t.id)} onLeave={leaving} />
      ))}
      {/* Fixed, with the hidden focus helpers of the area inside it, so nothing here reaches the page's flow. */}
      <div ref={area} className="pointer-events-none fixed bottom-0 right-0 z-[100] w-full md:max-w-(--toast-width)">
        {/* F8 reaches the toasts while there are some; with none it leaves the focus where it is. */}
        <ToastPrimitive.Viewport
          data-toast-pile=""
          hotkey={toasts.length > 0 ? ["F8"] : []}
          label="Notifications (F8)"
          className={columnClasses}
        />
      </div>
    </ToastPrimitive.Provider>
  );
}

interface ToastProps {
  toast: ToastItem;
  onClose: () => void;
  /** Called as the toast goes, with its element still in the page. */
  onLeave: (li: HTMLElement) => void;
}

function Toast({ toast: t, onClose, onLeave }: ToastProps) {
  const ref = useRef<HTMLLIElement>(null);
  // A layout effect's clean-up runs before React takes the element out.
  useLayoutEffect(() => {
    const li = ref.current;
    return () => {
      if (li) onLeave(li);
    };
  }, [onLeave]);
  return (
    <ToastPrimitive.Root
      ref={ref}
      open
      duration={t.duration}
      onOpenChange={(open) => !open && onClose()}
      onEscapeKeyDown={(event) => {
        if (closeDialogHoldingFocus()) event.preventDefault();
      }}
      className={cn(toastVariants({ variant: t.variant }))}
      data-variant={t.variant ?? "default"}
    >
      <div className="grid min-w-0 flex-1 grid-cols-1 gap-1">
        <ToastPrimitive.Title className="text-sm font-semibold piled:truncate">{t.title}</ToastPrimitive.Title>
        {t.description ? (
          // A text of several lines (one per skipped entry, say) shows them one per line, as written.
          <ToastPrimitive.Description className="whitespace-pre-line text-sm opacity-90 piled:line-clamp-(--toast-lines)">
            {t.description}
          </ToastPrimitive.Description>
        ) : null}
      </div>
      {t.action}
      <ToastPrimitive.Close
        aria-label="Close"
        data-toast-close=""
        className="absolute right-2 top-2 rounded-md p-1 opacity-70 hover:opacity-100 focus-visible:opacity-100"
      >
        <X className="h-4 w-4" />
      </ToastPrimitive.Close>
    </ToastPrimitive.Root>
  );
}

/**
 * Keeps the keyboard's place when the toast holding the focus goes, closed or at the end of its time: the
 * focus moves to the Close of the toast beside it, or, when none is left, back to the control it was on
 * before it entered the toasts (when that control is gone, the toast area while toasts are left, else the
 * page's start), never to the page's body.
 * Answers the callback each toast calls as it goes.
 */
function useFocusOutlivingToasts(area: RefObject<HTMLDivElement | null>, toasts: ToastItem[]) {
  const cameFrom = useRef<HTMLElement | null>(null);
  // While this hook moves the focus itself, entering the toasts that way is not the keyboard's.
  const moving = useRef(false);
  // Set by a toast that went with the focus: where the focus goes once the page shows the toasts left.
  const next = useRef<{ toast: Element | null } | null>(null);

  useEffect(() => {
    const enter = (e: FocusEvent) => {
      const box = area.current;
      const from = e.relatedTarget;
      if (moving.current || !box?.contains(e.target as Node) || (from instanceof Node && box.contains(from))) return;
      cameFrom.current = from instanceof HTMLElement ? from : null;
    };
    document.addEventListener("focusin", enter);
    return () => document.removeEventListener("focusin", enter);
  }, [area]);

  const leaving = useCallback((li: HTMLElement) => {
    const focused = document.activeElement;
    // Closing by its button or Escape first moves the focus to the list itself.
    if (li.contains(focused) || (focused !== null && focused === li.parentElement)) {
      next.current = { toast: li.nextElementSibling ?? li.previousElementSibling };
    }
  }, []);

  useLayoutEffect(() => {
    const going = next.current;
    next.current = null;
    if (!going) return;
    const neighbour = going.toast?.isConnected ? going.toast.querySelector("[data-toast-close]") : null;
    const from = cameFrom.current;
    const list = area.current?.querySelector("ol") ?? null;
    // A Button still busy with the command it was pressed for takes the focus back through an update of its
    // own, which cannot run while the page is being committed: the list holds the focus until just after.
    const busy = from instanceof HTMLButtonElement && from.disabled;
    moving.current = true;
    try {
      // The toasts lie over the page and the control may be out of view: the page is not scrolled to it.
      if (tryFocus(neighbour) || (!busy && tryFocus(from))) return;
      // An empty area holds no place worth keeping: the page's start takes the focus instead.
      if (!busy && toasts.length === 0 && focusPageStart()) return;
      if (!tryFocus(list)) return;
    } finally {
      moving.current = false;
    }
    if (busy) {
      queueMicrotask(() => {
        if (document.activeElement === list) tryFocus(from);
      });
    }
  }, [toasts, area]);

  return leaving;
}
