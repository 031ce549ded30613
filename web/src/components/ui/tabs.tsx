import * as React from "react";
import * as TabsPrimitive from "@radix-ui/react-tabs";
import { holdsTabStop } from "@/lib/focus";
import { cn } from "@/lib/utils";

export const Tabs = TabsPrimitive.Root;

export const TabsList = React.forwardRef<
  React.ElementRef<typeof TabsPrimitive.List>,
  React.ComponentPropsWithoutRef<typeof TabsPrimitive.List>
>(({ className, ...props }, ref) => (
  <TabsPrimitive.List
    ref={ref}
    className={cn("inline-flex h-10 items-center justify-center rounded-md bg-secondary p-1 text-muted-foreground", className)}
    {...props}
  />
));
TabsList.displayName = "TabsList";

export const TabsTrigger = React.forwardRef<
  React.ElementRef<typeof TabsPrimitive.Trigger>,
  React.ComponentPropsWithoutRef<typeof TabsPrimitive.Trigger>
>(({ className, ...props }, ref) => (
  <TabsPrimitive.Trigger
    ref={ref}
    className={cn(
      "inline-flex items-center justify-center whitespace-nowrap rounded-sm px-3 py-1.5 text-sm font-medium transition-all disabled:pointer-events-none disabled:opacity-50 data-[state=active]:bg-background data-[state=active]:text-foreground",
      className,
    )}
    {...props}
  />
));
TabsTrigger.displayName = "TabsTrigger";

/**
 * Whether `node` holds a stop of the Tab key, kept up to date as its content changes (loads, opens, goes
 * disabled).
 */
function useHoldsTabStop(node: HTMLElement | null): boolean {
  const [holds, setHolds] = React.useState(false);
  React.useLayoutEffect(() => {
    if (!node) return;
    const check = () => setHolds(holdsTabStop(node));
    check();
    const observer = new MutationObserver(check);
    observer.observe(node, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["disabled", "tabindex", "href", "type"],
    });
    return () => observer.disconnect();
  }, [node]);
  return holds;
}

/**
 * A tab's panel. Tab goes from the tab list straight to the panel's first control; a panel without controls
 * is a Tab stop itself, so its text can be reached, and shows the ring when it has the focus.
 */
export const TabsContent = React.forwardRef<
  React.ElementRef<typeof TabsPrimitive.Content>,
  React.ComponentPropsWithoutRef<typeof TabsPrimitive.Content>
>(({ className, ...props }, ref) => {
  const [node, setNode] = React.useState<HTMLDivElement | null>(null);
  const setRef = React.useCallback(
    (el: HTMLDivElement | null) => {
      setNode(el);
      if (typeof ref === "function") ref(el);
      else if (ref) ref.current = el;
    },
    [ref],
  );
  const holdsControls = useHoldsTabStop(node);
  return (
    <TabsPrimitive.Content
      ref={setRef}
      tabIndex={holdsControls ? -1 : 0}
      className={cn("mt-4 rounded-md", className)}
      {...props}
    />
  );
});
TabsContent.displayName = "TabsContent";
