import * as ToastPrimitive from "@radix-ui/react-toast";
import { X } from "lucide-react";
import { cva } from "class-variance-authority";
import { cn } from "@/lib/utils";
import { TOAST_DURATION_MS, useToastStore } from "./toast-store";

const toastVariants = cva(
  "pointer-events-auto relative flex w-full items-start gap-3 overflow-hidden rounded-lg border p-4 pr-8 shadow-lg wrap-anywhere data-[state=closed]:opacity-0 transition-opacity",
  {
    variants: {
      variant: {
        default: "border-border bg-card text-foreground",
        success: "border-success/40 bg-card text-foreground",
        destructive: "border-destructive bg-destructive text-destructive-foreground",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

// A new toast's element goes last in the viewport, so the last one is the newest. Stacked, all share one
// cell at its foot: the newest in front, the second and third a little narrower and raised 8 and 16 px, so
// their top edges show above the newest's (a toast of a title and a line is 78 px: with the deck and the
// margin, 110 px of the room). A click on a toast, or the keyboard's focus in them, fans them out in a
// column, newest at the foot, while the focus is in one of them (also on its Close, so that pressing an
// older one's Close does not fold the column away under the pointer). A pointer merely resting there does
// not: a column grown under it would lie over the controls it then moves to.
const stackClasses = cn(
  "grid w-full items-end p-4 [&>li]:[grid-area:1/1]",
  "[&>li:nth-last-child(2)]:-translate-y-2 [&>li:nth-last-child(2)]:scale-x-[0.96]",
  "[&>li:nth-last-child(3)]:-translate-y-4 [&>li:nth-last-child(3)]:scale-x-[0.92]",
  "has-[>li:focus-within]:flex has-[>li:focus-within]:flex-col has-[>li:focus-within]:gap-2 has-[>li:focus-within]:[&>li]:translate-none has-[>li:focus-within]:[&>li]:scale-none",
);

/**
 * The toast area in the lower right corner over the page. It takes no room of its own, so nothing moves
 * when a toast comes or goes; the page keeps `--toast-room` free at its end and the dialogs above it.
 * Toasts lie one on another there, the newest in front and each older one showing its top edge a little
 * higher, so however many there are they stay in that room and cover no control at a page's end. A click
 * on one, or the keyboard's focus, stands them apart in a column, to be read and closed one by one. Only
 * the toasts take clicks.
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  return (
    <ToastPrimitive.Provider duration={TOAST_DURATION_MS} swipeDirection="right">
      {toasts.map((t) => (
        <ToastPrimitive.Root
          key={t.id}
          open
          onOpenChange={(open) => !open && dismiss(t.id)}
          className={cn(toastVariants({ variant: t.variant }))}
          data-variant={t.variant ?? "default"}
        >
          <div className="grid gap-1">
            <ToastPrimitive.Title className="text-sm font-semibold">{t.title}</ToastPrimitive.Title>
            {t.description ? (
              <ToastPrimitive.Description className="text-sm opacity-90">{t.description}</ToastPrimitive.Description>
            ) : null}
          </div>
          {t.action}
          <ToastPrimitive.Close
            aria-label="Close"
            className="absolute right-2 top-2 rounded-md p-1 opacity-70 hover:opacity-100"
          >
            <X className="h-4 w-4" />
          </ToastPrimitive.Close>
        </ToastPrimitive.Root>
      ))}
      {/* Fixed, with the hidden focus helpers of the area inside it, so nothing here reaches the page's flow. */}
      <div className="pointer-events-none fixed bottom-0 right-0 z-[100] w-full md:max-w-[420px]">
        <ToastPrimitive.Viewport className={stackClasses} />
      </div>
    </ToastPrimitive.Provider>
  );
}
