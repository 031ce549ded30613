import * as React from "react";
import { useRef, useState } from "react";
import { ErrorLine } from "@/components/ErrorLine";
import { Input } from "@/components/ui/input";
import { cn } from "@/lib/utils";

/**
 * Whether a date field holds only some of a date's parts (a month typed, the day and year not) or a day its
 * month does not have: its value reads "" then, as when it is empty, so only the field itself can tell.
 */
export const holdsPartOfDate = (input: HTMLInputElement | null) => input?.validity.badInput === true;

type DateInputProps = Omit<React.InputHTMLAttributes<HTMLInputElement>, "type"> & {
  id: string;
  /** Shows under the field that a date typed in part was refused, and marks the field invalid. */
  unfinished?: boolean;
};

/** A date field drawn for the dark page. */
export const DateInput = React.forwardRef<HTMLInputElement, DateInputProps>(({ id, unfinished, className, ...props }, ref) => (
  <>
    <Input
      ref={ref}
      id={id}
      type="date"
      className={cn("[color-scheme:dark]", className)}
      aria-invalid={unfinished || undefined}
      aria-describedby={unfinished ? `${id}-unfinished` : undefined}
      {...props}
    />
    <ErrorLine id={`${id}-unfinished`} message={unfinished ? "Finish the date or clear it" : null} />
  </>
));
DateInput.displayName = "DateInput";

/**
 * The state of a form's date field: `field` goes to its DateInput; `whole()`, asked before the form is sent,
 * answers whether the field holds a whole date or none, and otherwise refuses the part typed under it.
 * The refusal goes as soon as the field holds a whole date or none: read again after every key, since
 * clearing a part typed alone leaves the value "" as it was, and the field then tells of no change.
 */
export function useDateField(initial: string) {
  const ref = useRef<HTMLInputElement>(null);
  const [value, setValue] = useState(initial);
  const [unfinished, setUnfinished] = useState(false);
  const whole = () => {
    const partial = holdsPartOfDate(ref.current);
    setUnfinished(partial);
    return !partial;
  };
  const onChange = (e: React.ChangeEvent<HTMLInputElement>) => {
    setValue(e.target.value);
    setUnfinished(false);
  };
  const recheck = () => setUnfinished((refused) => refused && holdsPartOfDate(ref.current));
  return { value, setValue, whole, field: { ref, value, unfinished, onChange, onInput: recheck, onKeyUp: recheck } };
}
