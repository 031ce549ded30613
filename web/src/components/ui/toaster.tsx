import { useLayoutEffect, useRef } from "react";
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
 * The toast area: a band under the whole application, toasts on its right, newest on top. While toasts
 * show, the application gives the band its room, so no toast lies over a control; the band's height is
 * `--toast-space` on the document (and `space` in the store), which the layers floating over the page
 * (dialogs, lists) keep clear of.
 */
export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const dismiss = useToastStore((s) => s.dismiss);
  const band = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = band.current;
    if (!element) return;
    const measure = () => {
      const space = element.offsetHeight;
      document.documentElement.style.setProperty("--toast-space", `${space}px`);
      useToastStore.setState({ space });
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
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
      <div ref={band} className={cn("relative z-[100] shrink-0", toasts.length > 0 && "border-t")}>
        <ToastPrimitive.Viewport
          className={cn("pointer-events-none ml-auto flex w-full flex-col gap-2 md:max-w-[420px]", toasts.length > 0 && "p-4")}
        />
      </div>
    </ToastPrimitive.Provider>
  );
}
