import * as React from "react";
import { flushSync } from "react-dom";
import { Slot } from "@radix-ui/react-slot";
import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "@/lib/utils";
import { TAKE_FOCUS } from "@/lib/focus";

export const buttonVariants = cva(
  "inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium transition-colors disabled:pointer-events-none disabled:opacity-50 aria-disabled:pointer-events-none aria-disabled:opacity-50 aria-disabled:focus-visible:opacity-75 [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        default: "bg-bitcoin text-bitcoin-foreground hover:bg-bitcoin/90",
        secondary: "bg-secondary text-secondary-foreground hover:bg-secondary/80",
        outline: "border border-input bg-transparent hover:bg-accent",
        ghost: "hover:bg-accent hover:text-accent-foreground",
        destructive: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
        link: "text-bitcoin underline-offset-4 hover:underline",
      },
      size: {
        default: "h-10 px-4 py-2",
        sm: "h-8 rounded-md px-3 text-xs",
        lg: "h-11 rounded-md px-6",
        icon: "h-9 w-9",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

type HoldableProps = Pick<
  React.ButtonHTMLAttributes<HTMLButtonElement>,
  "disabled" | "onClick" | "onFocus" | "onBlur" | "aria-disabled"
>;

/**
 * A button that is disabled while it has the focus (it runs the command it was pressed for) keeps the
 * focus: it is marked disabled for assistive technology and ignores presses instead of taking the disabled
 * attribute, which would drop the focus to the page's body. A dialog it opened hands the focus back to it
 * the same way (returnFocus). Answers the props and ref to put on the button element.
 */
export function useFocusKeepingDisabled<T extends HTMLButtonElement>(
  { disabled, onClick, onFocus, onBlur, "aria-disabled": ariaDisabled }: HoldableProps,
  ref: React.ForwardedRef<T>,
) {
  const [focused, setFocused] = React.useState(false);
  const own = React.useRef<T | null>(null);
  const setRef = React.useCallback(
    (node: T | null) => {
      own.current = node;
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    },
    [ref],
  );
  React.useEffect(() => {
    const node = own.current;
    if (!node) return;
    const take = () => {
      flushSync(() => setFocused(true));
      node.focus({ preventScroll: true });
      if (document.activeElement !== node) setFocused(false);
    };
    node.addEventListener(TAKE_FOCUS, take);
    return () => node.removeEventListener(TAKE_FOCUS, take);
  }, []);
  const holds = !!disabled && focused;
  return {
    ref: setRef,
    disabled: holds ? undefined : disabled,
    "aria-disabled": holds ? true : ariaDisabled,
    onClick: (event: React.MouseEvent<T>) => {
      if (holds) event.preventDefault();
      else onClick?.(event);
    },
    onFocus: (event: React.FocusEvent<T>) => {
      setFocused(true);
      onFocus?.(event);
    },
    onBlur: (event: React.FocusEvent<T>) => {
      setFocused(false);
      onBlur?.(event);
    },
  };
}

export interface ButtonProps
  extends React.ButtonHTMLAttributes<HTMLButtonElement>,
    VariantProps<typeof buttonVariants> {
  asChild?: boolean;
}

/** A button; disabled while it has the focus, it keeps the focus (useFocusKeepingDisabled). */
export const Button = React.forwardRef<HTMLButtonElement, ButtonProps>(
  ({ className, variant, size, asChild = false, type, disabled, onClick, onFocus, onBlur, ...rest }, ref) => {
    const { "aria-disabled": ariaDisabled, ...props } = rest;
    const holding = useFocusKeepingDisabled({ disabled, onClick, onFocus, onBlur, "aria-disabled": ariaDisabled }, ref);
    const classes = cn(buttonVariants({ variant, size }), className);
    if (asChild) {
      return <Slot ref={ref} className={classes} {...{ type, disabled, onClick, onFocus, onBlur, "aria-disabled": ariaDisabled }} {...props} />;
    }
    return <button type={type ?? "button"} className={classes} {...props} {...holding} />;
  },
);
Button.displayName = "Button";
