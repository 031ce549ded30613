import * as React from "react";
import * as TooltipPrimitive from "@radix-ui/react-tooltip";
import { cn } from "@/lib/utils";

export const TooltipProvider = TooltipPrimitive.Provider;
export const Tooltip = TooltipPrimitive.Root;
export const TooltipTrigger = TooltipPrimitive.Trigger;

/**
 * A tooltip drawn by the page, never by the window: the window's own (from a `title`) lies over whatever is
 * under it, a control the user goes to next included, and takes the click aimed there. This one lets the
 * pointer through to what it covers (its frame too, by index.css), so it never stands between a click and
 * its control.
 */
export const TooltipContent = React.forwardRef<
  React.ElementRef<typeof TooltipPrimitive.Content>,
  React.ComponentPropsWithoutRef<typeof TooltipPrimitive.Content>
>(({ className, sideOffset = 4, ...props }, ref) => (
  <TooltipPrimitive.Portal>
    <TooltipPrimitive.Content
      ref={ref}
      sideOffset={sideOffset}
      data-page-tooltip=""
      className={cn(
        "pointer-events-none z-50 overflow-hidden rounded-md border bg-popover px-3 py-1.5 text-xs text-popover-foreground shadow-md",
        className,
      )}
      {...props}
    />
  </TooltipPrimitive.Portal>
));
TooltipContent.displayName = "TooltipContent";

/** `children` (one element) with `label` as the page's tooltip, shown on `side` of it while the pointer rests
 * on it or it has the keyboard's focus; `className` goes to the tooltip (to show it only at some widths).
 * Without a label, the element alone. */
export function Tip({
  label,
  side,
  className,
  children,
}: {
  label: React.ReactNode | null;
  side?: "top" | "right" | "bottom" | "left";
  className?: string;
  children: React.ReactElement;
}) {
  if (label === null) return children;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent side={side} className={className}>
        {label}
      </TooltipContent>
    </Tooltip>
  );
}
