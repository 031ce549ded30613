import * as React from "react";
import * as SwitchPrimitive from "@radix-ui/react-switch";
import { cn } from "@/lib/utils";
import { useFocusKeepingDisabled } from "./button";

/**
 * A 2.25rem by 1.25rem track with a 1rem knob, in the primary colour when on. Disabled while it has the
 * focus (saving the change just made), it keeps the focus like a Button.
 */
export const Switch = React.forwardRef<
  React.ElementRef<typeof SwitchPrimitive.Root>,
  React.ComponentPropsWithoutRef<typeof SwitchPrimitive.Root>
>(({ className, disabled, onClick, onFocus, onBlur, ...rest }, ref) => {
  const { "aria-disabled": ariaDisabled, ...props } = rest;
  const holding = useFocusKeepingDisabled({ disabled, onClick, onFocus, onBlur, "aria-disabled": ariaDisabled }, ref);
  return (
    <SwitchPrimitive.Root
      className={cn(
        "peer inline-flex h-5 w-9 shrink-0 cursor-pointer items-center rounded-full border-2 border-transparent transition-colors disabled:cursor-not-allowed disabled:opacity-50 aria-disabled:cursor-not-allowed aria-disabled:opacity-50 aria-disabled:focus-visible:opacity-75 data-[state=checked]:bg-primary data-[state=unchecked]:bg-input",
        className,
      )}
      {...props}
      {...holding}
    >
      <SwitchPrimitive.Thumb className="pointer-events-none block h-4 w-4 rounded-full bg-background shadow-lg transition-transform data-[state=checked]:translate-x-4 data-[state=unchecked]:translate-x-0" />
    </SwitchPrimitive.Root>
  );
});
Switch.displayName = "Switch";
