import * as React from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { cn } from "@/lib/utils";
import { openingControl, rememberOpener, returnFocus, wrapTab } from "@/lib/focus";
import { reveal } from "@/lib/focusInView";
import { toastRoom } from "@/lib/toastRoom";

export const Dialog = DialogPrimitive.Root;
export const DialogTrigger = DialogPrimitive.Trigger;
export const DialogClose = DialogPrimitive.Close;
export const DialogPortal = DialogPrimitive.Portal;

export const DialogOverlay = React.forwardRef<
  React.ElementRef<typeof DialogPrimitive.Overlay>,
  React.ComponentPropsWithoutRef<typeof DialogPrimitive.Overlay>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Overlay
    ref={ref}
    className={cn("fixed inset-0 z-50 bg-black/60 backdrop-blur-sm", className)}
    {...props}
  />
));
DialogOverlay.displayName = "DialogOverlay";

/** How each open dialog closes, by its content element (see closeDialogHoldingFocus). */
const closers = new WeakMap<Element, () => void>();

/**
 * Closes the dialog that holds the focus, as Escape pressed in it does; answers whether there was one.
 * A toast that came after the dialog opened lies above it in the stack of layers that Escape closes one by
 * one, so the toasts hand Escape on to the dialog the user is in, and leave in their own time.
 */
export function closeDialogHoldingFocus(): boolean {
  for (let el = document.activeElement; el; el = el.parentElement) {
    const close = closers.get(el);
    if (close) {
      close();
      return true;
    }
  }
  return false;
}

/**
 * Remembers the control that had the focus when a dialog opened and hands the focus back to it when the
 * dialog closes (or, when it has gone, to what returnFocus finds); `close` closes the dialog as Escape
 * does. Answers the content's ref and its close handler.
 */
export function useFocusReturn<T extends Element>(
  ref: React.ForwardedRef<T>,
  close: () => void,
  onCloseAutoFocus?: (event: Event) => void,
  openerNow: () => Element | null = openingControl,
) {
  const opener = React.useRef<Element | null>(null);
  const shown = React.useRef<T | null>(null);
  const closeNow = React.useRef(close);
  const ownReturn = React.useRef(!!onCloseAutoFocus);
  React.useLayoutEffect(() => {
    closeNow.current = close;
    ownReturn.current = !!onCloseAutoFocus;
  });
  const setRef = React.useCallback(
    (node: T | null) => {
      // The content mounts before anything in it takes the focus, so the focus is still on the opener.
      if (node && node !== shown.current) {
        opener.current = openerNow();
        rememberOpener(node, opener.current);
        closers.set(node, () => closeNow.current());
      }
      // The content is leaving with the focus in it: the focus falls to the body as it goes, and the dialog
      // hands it back only a task or two later, when a key pressed meanwhile would start from the body. Hand
      // it back as soon as the content has gone, unless the dialog decides where the focus goes itself.
      if (!node && !ownReturn.current && shown.current?.contains(document.activeElement)) {
        queueMicrotask(() => returnFocus(opener.current));
      }
      shown.current = node;
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    },
    [ref, openerNow],
  );
  const onClose = React.useCallback(
    (event: Event) => {
      onCloseAutoFocus?.(event);
      if (event.defaultPrevented) return;
      event.preventDefault();
      returnFocus(opener.current);
    },
    [onCloseAutoFocus],
  );
  return { ref: setRef, onCloseAutoFocus: onClose };
}

/**
 * Tab at a dialog's ends, for its content's onKeyDownCapture: the key goes round to the other end (wrapTab)
 * before the dialog's focus trap sees it. The trap counts a tab list as a stop of its own, so Shift+Tab from
 * the chosen tab, where the dialog starts, went out of the dialog and was brought back to that tab; and the
 * trap moves the focus without its ring when the pointer made the last move.
 */
export function wrapTabRound(event: React.KeyboardEvent<HTMLElement>) {
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey || event.nativeEvent.isComposing) return;
  if (!wrapTab(event.currentTarget, event.shiftKey)) return;
  event.preventDefault();
  event.stopPropagation();
}

/**
 * Brings into view, inside a dialog's content, what the user must see there: the control that takes the
 * focus as the dialog opens (it is focused without scrolling, and in a body that scrolls it can lie below
 * the edge), and each error line (`role="alert"`) as it appears or changes, so a refusal shows beside the
 * fields however far down it lies. Only what scrolls in the dialog moves; the focus stays where it is.
 * Answers a ref for the content element and the handler for its opening focus.
 */
function useRevealInDialog(onOpenAutoFocus?: (event: Event) => void) {
  const content = React.useRef<HTMLElement | null>(null);
  const watching = React.useRef<MutationObserver | null>(null);

  // The content element comes and goes with the dialog's open state, while this component stays.
  const ref = React.useCallback((node: HTMLElement | null) => {
    if (node === content.current) return;
    watching.current?.disconnect();
    watching.current = null;
    content.current = node;
    if (!node) return;
    const observer = new MutationObserver((records) => {
      let alert: Element | null = null;
      for (const record of records) {
        const target = record.target instanceof Element ? record.target : record.target.parentElement;
        alert = target?.closest(ALERT) ?? alert;
        for (const added of record.addedNodes) {
          if (added instanceof Element) alert = added.matches(ALERT) ? added : (lastAlertIn(added) ?? alert);
        }
      }
      if (alert && node.contains(alert)) reveal(alert);
    });
    observer.observe(node, { childList: true, subtree: true, characterData: true });
    watching.current = observer;
  }, []);

  const onOpenFocus = React.useCallback(
    (event: Event) => {
      onOpenAutoFocus?.(event);
      // The first control takes the focus right after this event, in the same turn.
      queueMicrotask(() => {
        const box = content.current;
        if (!box) return;
        // An error kept from before shows too when there is room for both; the focused control comes first.
        const kept = lastAlertIn(box);
        if (kept) reveal(kept);
        const focused = document.activeElement;
        if (focused && focused !== box && box.contains(focused)) reveal(focused);
      });
    },
    [onOpenAutoFocus],
  );
  return { ref, onOpenFocus };
}

const ALERT = '[role="alert"]';

function lastAlertIn(el: Element): Element | null {
  const all = el.querySelectorAll(ALERT);
  return all.length ? all[all.length - 1] : null;
}

/** The space around a dialog inside the window: its wrapper's padding (`p-4`). */
const DIALOG_MARGIN = 16;

/**
 * Answers a ref for a dialog's content element that places it and marks it (`data-reaching-toasts`) once it
 * reaches down into the toasts' room, where a toast would lie over its buttons. It opens above that room
 * when it fits there, a third of the way down the space left; from then on its top holds while its content
 * grows or shrinks, so what the user types in does not move as lines come and go below it: it grows
 * downward, and moves up only as far as it must to stay above the toasts' room, into which it reaches only
 * when it is taller than the room above it; once marked (moved clear of the toasts' column), it stays so. A
 * window of a new size places it afresh. The place and the mark are set on the elements as they are laid
 * out, before the dialog is first drawn, and again as the dialog or the window changes size (the observer
 * answers before the frame is drawn), so the dialog shows in its place in every frame.
 *
 * A dialog that knows how far it grows as it is filled in (`growsBy`, in rem) opens, in a window short of
 * that room below a third of the way, as high as leaves it; when even its top leaves too little above the
 * toasts' room, it opens moved clear of their column. Either way it has its room from the first frame and
 * does not move as those lines come.
 */
function usePlacement(growsBy: number) {
  const watching = React.useRef<ResizeObserver | null>(null);
  const growth = React.useRef(growsBy);
  growth.current = growsBy;
  return React.useCallback((node: HTMLElement | null) => {
    watching.current?.disconnect();
    watching.current = null;
    const wrapper = node?.parentElement;
    if (!node || !wrapper) return;
    // The space above the dialog, inside the wrapper's padding; none until it is first placed.
    let above: number | null = null;
    let windowSize = "";
    const place = () => {
      const room = toastRoom();
      // Opening, it lies a third of the way down between the margin above it and the one above the toasts'
      // room, so that twice as much room is left below it as above for lines that come as the user types
      // (Add a wallet grows by the lines of a key's kind); it may then grow down to that room itself.
      const free = innerHeight - DIALOG_MARGIN - room - node.offsetHeight;
      const size = `${innerWidth}x${innerHeight}`;
      const anew = above === null || size !== windowSize;
      const grows = growth.current * parseFloat(getComputedStyle(document.documentElement).fontSize);
      above = Math.max(0, anew ? Math.min((free - DIALOG_MARGIN) / 3, free - grows) : Math.min(above!, free));
      windowSize = size;
      wrapper.style.setProperty("--dialog-above", `${above}px`);
      // Moved clear of the toasts' column, it stays there as it shrinks again.
      const reaching = node.getBoundingClientRect().bottom + (anew ? grows : 0) > innerHeight - room;
      if (anew || reaching) node.toggleAttribute("data-reaching-toasts", reaching);
    };
    place();
    const observer = new ResizeObserver(place);
    observer.observe(node);
    observer.observe(document.documentElement);
    watching.current = observer;
  }, []);
}

/**
 * Opens above the toasts' room, a third of the way down the space left, when it fits there (whether or not
 * a toast shows, so a toast neither covers nor moves its controls), and keeps its top while its content
 * changes size (usePlacement; `growsBy`, in rem, is how far its content grows as it is filled in, which it
 * opens with room for); at most 32rem wide, over a darkened and blurred backdrop, with a close button. A
 * taller one takes the window's height, less a margin, before its DialogBody scrolls between its header and
 * its footer, which stay in view;
 * in a window too narrow for it beside the toasts' column, it then moves left as far as clears that column,
 * so a toast covers none of its controls either. The control that takes the focus as it opens, and an error
 * line as it appears, are scrolled into view. Tab and Shift+Tab go round it (wrapTabRound); closing it gives
 * the focus back to the control that opened it.
 *
 * Its padding at the right is 4 px less than at the left, and its header, body and footer take those 4 px
 * back: the body reaches 4 px past its content on each side to keep its controls' focus rings whole, and a
 * box that reaches into the content's right padding makes WebKitGTK scroll the whole dialog sideways.
 */
export const DialogContent = React.forwardRef<
  React.ElementRef<typeof DialogPrimitive.Content>,
  React.ComponentPropsWithoutRef<typeof DialogPrimitive.Content> & { growsBy?: number }
>(({ className, children, onCloseAutoFocus, onOpenAutoFocus, onKeyDownCapture, growsBy = 0, ...props }, ref) => {
  const closeButton = React.useRef<HTMLButtonElement>(null);
  const revealing = useRevealInDialog(onOpenAutoFocus);
  const revealRef = revealing.ref;
  const placeRef = usePlacement(growsBy);
  const allRefs = React.useCallback(
    (node: HTMLDivElement | null) => {
      revealRef(node);
      placeRef(node);
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    },
    [ref, revealRef, placeRef],
  );
  const focusReturn = useFocusReturn(allRefs, () => closeButton.current?.click(), onCloseAutoFocus);
  return (
    <DialogPortal>
      <DialogOverlay />
      {/* Places the dialog: the space above it is what usePlacement leaves there, and the space below it
          grows from the toasts' room, which a dialog taller than the room above it takes before its body
          scrolls at the window's height. Clicks pass through to the overlay. */}
      <div className="pointer-events-none fixed inset-0 z-50 flex flex-col items-center p-4 before:shrink-0 before:basis-(--dialog-above) after:grow after:basis-(--toast-room)">
        <DialogPrimitive.Content
          {...focusReturn}
          onOpenAutoFocus={revealing.onOpenFocus}
          onKeyDownCapture={(event) => {
            onKeyDownCapture?.(event);
            if (!event.isPropagationStopped()) wrapTabRound(event);
          }}
          className={cn(
            "pointer-events-auto relative flex max-h-full w-full max-w-lg shrink-0 flex-col gap-4 overflow-y-auto rounded-lg border bg-card py-6 pl-6 pr-5 shadow-lg wrap-break-word data-reaching-toasts:translate-x-[min(0px,calc(50vw-16rem-var(--toast-width)))]",
            className,
          )}
          {...props}
        >
          {children}
          <DialogPrimitive.Close ref={closeButton} className="absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus-visible:opacity-100">
            <X className="h-4 w-4" />
            <span className="sr-only">Close</span>
          </DialogPrimitive.Close>
        </DialogPrimitive.Content>
      </div>
    </DialogPortal>
  );
});
DialogContent.displayName = "DialogContent";

export function DialogHeader({ className, ...props }: React.HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex shrink-0 flex-col gap-1.5 pr-1 text-left", className)} {...props} />;
}

/**
 * What lies between a dialog's header and its footer (a line or two, such as a question's error, may do
 * without); it scrolls when the dialog is taller than its room, with a margin that keeps the focus ring of
 * a control at its edge inside it (at the right, the room DialogContent leaves it), and a scroll bar that
 * keeps room of its own beside the controls.
 */
export function DialogBody({ className, ...props }: React.HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("-my-1 -ml-1 grid min-h-0 flex-1 gap-4 overflow-y-auto p-1 scroll-room", className)} {...props} />;
}

/** Stacks its buttons on narrow screens and aligns them to the right otherwise. */
export function DialogFooter({ className, ...props }: React.HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex shrink-0 flex-col-reverse gap-2 pr-1 sm:flex-row sm:justify-end", className)} {...props} />;
}

export const DialogTitle = React.forwardRef<
  React.ElementRef<typeof DialogPrimitive.Title>,
  React.ComponentPropsWithoutRef<typeof DialogPrimitive.Title>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Title ref={ref} className={cn("text-lg font-semibold leading-none", className)} {...props} />
));
DialogTitle.displayName = "DialogTitle";

export const DialogDescription = React.forwardRef<
  React.ElementRef<typeof DialogPrimitive.Description>,
  React.ComponentPropsWithoutRef<typeof DialogPrimitive.Description>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Description ref={ref} className={cn("text-sm text-muted-foreground", className)} {...props} />
));
DialogDescription.displayName = "DialogDescription";
