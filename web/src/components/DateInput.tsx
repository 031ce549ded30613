import * as React from "react";
import { useState } from "react";
import { ErrorLine } from "@/components/ErrorLine";
import { Input } from "@/components/ui/input";
import { selectWholeOnEntry } from "@/lib/fields";

/**
 * The text a date field shows for what was typed into it: its digits as year, month and day, joined by the
 * dashes the digits reach ("2031121" reads "2031-12-1"). A month or day closed by a separator after one
 * digit ("2031-3-") gets its leading zero; a pasted date in that order comes out as it was.
 */
export function typedDate(typed: string): string {
  const groups = typed.split(/\D+/);
  const digits = groups
    .map((group, i) => (i > 0 && i < groups.length - 1 && group.length === 1 ? `0${group}` : group))
    .join("")
    .slice(0, 8);
  return [digits.slice(0, 4), digits.slice(4, 6), digits.slice(6, 8)].filter((part) => part !== "").join("-");
}

/** Whether the text is a whole date that the calendar has ("2023-02-30" is not). */
export function isWholeDate(text: string): boolean {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!parts) return false;
  const [year, month, day] = parts.slice(1).map(Number);
  const date = new Date(Date.UTC(2000, month - 1, day));
  date.setUTCFullYear(year);
  return year >= 1 && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

type DateInputProps = Omit<React.InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> & {
  id: string;
  value: string;
  onChange: (text: string) => void;
  /** Shows under the field that a date typed in part was refused, and marks the field invalid. */
  unfinished?: boolean;
};

/**
 * A date field whose date is typed, year first, in the order the application shows dates. The engine's own
 * date field is not used: WebKitGTK opens a calendar on a click into it, a popup that takes the digits typed
 * next and swallows the next click, and its parts never pass on to the next one as digits fill them.
 */
export const DateInput = React.forwardRef<HTMLInputElement, DateInputProps>(
  ({ id, value, onChange, unfinished, ...props }, ref) => (
    <>
      <Input
        ref={ref}
        id={id}
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        placeholder="yyyy-mm-dd"
        value={value}
        onChange={(e) => onChange(typedDate(e.target.value))}
        aria-invalid={unfinished || undefined}
        aria-describedby={unfinished ? `${id}-unfinished` : undefined}
        {...selectWholeOnEntry}
        {...props}
      />
      <ErrorLine id={`${id}-unfinished`} message={unfinished ? "Finish the date or clear it" : null} />
    </>
  ),
);
DateInput.displayName = "DateInput";

/**
 * The state of a form's date field: `field` goes to its DateInput; `value` is the whole date typed, or ""
 * when there is none; `whole()`, asked before the form is sent, answers whether the field holds a whole
 * date or nothing, and otherwise refuses the part typed under it. The refusal goes as soon as the field
 * holds a whole date or nothing again.
 */
export function useDateField(initial: string) {
  const [text, setText] = useState(initial);
  const [unfinished, setUnfinished] = useState(false);
  const partial = text !== "" && !isWholeDate(text);
  const whole = () => {
    setUnfinished(partial);
    return !partial;
  };
  const onChange = (next: string) => {
    setText(next);
    setUnfinished((refused) => refused && next !== "" && !isWholeDate(next));
  };
  return { value: partial ? "" : text, setValue: setText, whole, field: { value: text, unfinished, onChange } };
}
