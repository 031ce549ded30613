import * as React from "react";
import * as SelectPrimitive from "@radix-ui/react-select";
import { Check, ChevronDown } from "lucide-react";
import { cn } from "@/lib/utils";
import { styleNonce } from "@/nonce";
import { toastRoom } from "@/lib/toastRoom";

/** The room a list keeps from the window's edges. */
const LIST_MARGIN = 10;

// Where the pointer was at the last move the page heard, in screen pixels, and the pointer events heard
// since at that same place. WebKitGTK sends a move, with its crossings, to a resting pointer each time what
// lies under it moves: a list scrolled by its keys to the option they reach, or opened under the pointer.
// Such a move is none of the user's, and an option highlighted on it would take the keys' place.
let pointerAt: { x: number; y: number } | null = null;
const pointerAtRest = new WeakSet<Event>();
function notePointer(event: PointerEvent) {
  if (pointerAt?.x === event.screenX && pointerAt.y === event.screenY) pointerAtRest.add(event);
  if (event.type === "pointermove") pointerAt = { x: event.screenX, y: event.screenY };
}
if (typeof window !== "undefined") {
  // Heard before any element's own handlers; crossings come before the move that makes them.
  for (const type of ["pointerover", "pointerout", "pointermove"]) window.addEventListener(type, notePointer as EventListener, true);
}

// The field of the select around it, which takes the focus back as its list goes.
const FieldOfSelect = React.createContext<React.MutableRefObject<HTMLButtonElement | null> | null>(null);

/**
 * A select. Its list hands the focus back to the field only from a task of its own, once the list is gone;
 * the field takes it in the same turn as the list goes, so a key pressed in between never starts from the
 * page's body.
 */
export function Select({
  open,
  defaultOpen,
  onOpenChange,
  ...props
}: React.ComponentPropsWithoutRef<typeof SelectPrimitive.Root>) {
  const field = React.useRef<HTMLButtonElement | null>(null);
  const [ownOpen, setOwnOpen] = React.useState(defaultOpen ?? false);
  const isOpen = open ?? ownOpen;
  const wasOpen = React.useRef(isOpen);
  React.useLayoutEffect(() => {
    // The list goes in a render of its own that follows this one within the same turn: the field takes the
    // focus once it has gone, unless it went somewhere else meanwhile.
    if (wasOpen.current && !isOpen) {
      queueMicrotask(() => {
        const focusLeft = document.activeElement === null || document.activeElement === document.body;
        if (focusLeft) field.current?.focus({ preventScroll: true });
      });
    }
    wasOpen.current = isOpen;
  }, [isOpen]);
  const changeOpen = (next: boolean) => {
    setOwnOpen(next);
    onOpenChange?.(next);
  };
  return (
    <FieldOfSelect.Provider value={field}>
      <SelectPrimitive.Root open={isOpen} onOpenChange={changeOpen} {...props} />
    </FieldOfSelect.Provider>
  );
}
export const SelectGroup = SelectPrimitive.Group;
export const SelectValue = SelectPrimitive.Value;

export const SelectTrigger = React.forwardRef<
  React.ElementRef<typeof SelectPrimitive.Trigger>,
  React.ComponentPropsWithoutRef<typeof SelectPrimitive.Trigger>
>(({ className, children, ...props }, ref) => {
  const field = React.useContext(FieldOfSelect);
  const refs = React.useCallback(
    (el: HTMLButtonElement | null) => {
      if (field) field.current = el;
      if (typeof ref === "function") ref(el);
      else if (ref) ref.current = el;
    },
    [field, ref],
  );
  return (
    <SelectPrimitive.Trigger
      ref={refs}
      className={cn(
        "flex h-10 w-full items-center justify-between gap-2 rounded-md border border-input bg-secondary px-3 py-2 text-sm disabled:cursor-not-allowed disabled:opacity-50 [&>span]:truncate",
        className,
      )}
      {...props}
    >
      {children}
      <SelectPrimitive.Icon asChild>
        <ChevronDown className="h-4 w-4 opacity-50" />
      </SelectPrimitive.Icon>
    </SelectPrimitive.Trigger>
  );
});
SelectTrigger.displayName = "SelectTrigger";

export const SelectContent = React.forwardRef<
  React.ElementRef<typeof SelectPrimitive.Content>,
  React.ComponentPropsWithoutRef<typeof SelectPrimitive.Content>
>(({ className, children, position = "popper", ...props }, ref) => {
  const field = React.useContext(FieldOfSelect);
  return (
    <SelectPrimitive.Portal>
      <SelectPrimitive.Content
        ref={ref}
        position={position}
        // The list opens clear of the toasts' room, as of the window's edges, on the side with the more room
        // when it fits on neither; it is cut to the room it has there and scrolls.
        sideOffset={4}
        collisionPadding={{ top: LIST_MARGIN, right: LIST_MARGIN, bottom: Math.max(LIST_MARGIN, toastRoom()), left: LIST_MARGIN }}
        className={cn(
          "relative z-50 max-h-[min(24rem,var(--radix-select-content-available-height))] min-w-[8rem] overflow-hidden rounded-md border bg-popover text-popover-foreground shadow-md",
          className,
        )}
        {...props}
        // An option chosen with Enter has closed the list by now and the field has the focus: the key's
        // default would press the field and open the list again.
        onKeyDown={(event) => {
          props.onKeyDown?.(event);
          if (event.key === "Enter") event.preventDefault();
        }}
        // The list's own hand-back comes a task after it has gone, when the field has long had the focus and
        // a key may have taken it on (Tab to the next field): it gives the focus to the field only when it
        // has been left on the page's body, never taking it back from where it went.
        onCloseAutoFocus={(event) => {
          props.onCloseAutoFocus?.(event);
          if (event.defaultPrevented) return;
          event.preventDefault();
          const focusLeft = document.activeElement === null || document.activeElement === document.body;
          if (focusLeft) field?.current?.focus({ preventScroll: true });
        }}
      >
        {/* The list's own style element, which hides its scroll bar, carries the page's style nonce; the
            style sheet shows the bar again (index.css), so the pointer can drag the list along too. */}
        <SelectPrimitive.Viewport
          nonce={styleNonce}
          className={cn(
            "scroll-room p-1",
            position === "popper" &&
              "h-[var(--radix-select-trigger-height)] w-full min-w-[var(--radix-select-trigger-width)]",
          )}
        >
          {children}
        </SelectPrimitive.Viewport>
      </SelectPrimitive.Content>
    </SelectPrimitive.Portal>
  );
});
SelectContent.displayName = "SelectContent";

export const SelectItem = React.forwardRef<
  React.ElementRef<typeof SelectPrimitive.Item>,
  React.ComponentPropsWithoutRef<typeof SelectPrimitive.Item>
>(({ className, children, ...props }, ref) => (
  <SelectPrimitive.Item
    ref={ref}
    className={cn(
      "relative flex w-full cursor-default select-none items-center rounded-sm py-1.5 pl-8 pr-2 text-sm -outline-offset-2 focus:bg-accent data-[disabled]:pointer-events-none data-[disabled]:opacity-50",
      className,
    )}
    {...props}
    // The list highlights the option the pointer moves onto and drops it as the pointer leaves, but only
    // for a real move: the keys' highlight stays while the list moves under a resting pointer. The list's
    // own handlers run after these, and not for an event whose default was prevented.
    onPointerMove={(event) => {
      props.onPointerMove?.(event);
      if (pointerAtRest.has(event.nativeEvent)) event.preventDefault();
    }}
    onPointerLeave={(event) => {
      props.onPointerLeave?.(event);
      if (pointerAtRest.has(event.nativeEvent)) event.preventDefault();
    }}
  >
    <span className="absolute left-2 flex h-3.5 w-3.5 items-center justify-center">
      <SelectPrimitive.ItemIndicator>
        <Check className="h-4 w-4" />
      </SelectPrimitive.ItemIndicator>
    </span>
    <SelectPrimitive.ItemText>{children}</SelectPrimitive.ItemText>
  </SelectPrimitive.Item>
));
SelectItem.displayName = "SelectItem";
