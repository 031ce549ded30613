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

/**
 * The toast area: a column in the lower right corner over the page, newest on top. It takes no room of
 * its own, so nothing moves when a toast comes or goes; the page keeps `--toast-room` free at its end and
 * the dialogs above it, so a single toast covers none of their controls. Only the toasts take clicks.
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
        <ToastPrimitive.Viewport className="flex w-full flex-col gap-2 p-4" />
      </div>
    </ToastPrimitive.Provider>
  );
}
