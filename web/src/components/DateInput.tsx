import * as React from "react";
import { useEffect, useImperativeHandle, useRef, useState } from "react";
import { ErrorLine } from "@/components/ErrorLine";
import { Input } from "@/components/ui/input";
import { selectWholeOnEntry, takeDropsBy, useDropRefusal } from "@/lib/fields";

/** What a date field shows in a place of its date that an edit has emptied. */
export const EMPTY_PLACE = "_";
const UNFINISHED = "Finish the date or clear it";
const NO_SUCH_DATE = "There is no such date";
/** The line under a date field that refused a paste, in place. */
export const PASTE_YEAR_FIRST = "Paste the date year first, as yyyy-mm-dd";
/** The line under a date field that holds a date typed in another order, as it is typed. */
export const TYPE_YEAR_FIRST = "Type the date year first, as yyyy-mm-dd";

/**
 * The text a date field shows for what was typed into it: its digits as year, month and day, joined by the
 * dashes the digits reach ("2031121" reads "2031-12-1"). A month or day closed by a separator after one
 * digit ("2031-3-") gets its leading zero; a date put in whole in that order comes out as it was.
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

// The texts a date field makes of digits typed year first, its places emptied by edits shown as EMPTY_PLACE.
const YEAR_FIRST = /^(?:[\d_]{1,4}|[\d_]{4}-[\d_]{1,2}|[\d_]{4}-[\d_]{2}-[\d_]{1,2})$/;
// A separator typed before the year has its four digits: the date is being written in another order.
const ANOTHER_ORDER = /^\d{1,3}[-/.]/;
const dayMonthYear = (text: string) => /^(\d{1,2})([-/.])(\d{1,2})\2(\d{4})$/.exec(text);

/**
 * Why a date field's text, typed day or month first ("15.11.2", "1/2/2025"), is refused as it stands: it is
 * kept as typed, never read into a year-first date's places, and the line asks for the year first, naming
 * both dates a whole one could be. Null for a text typed year first, or nothing.
 */
export function orderRefusal(text: string): string | null {
  if (text === "" || YEAR_FIRST.test(text)) return null;
  const m = dayMonthYear(text);
  if (m && pastedDate(text) === "unsure") {
    return `Year first: ${asDate(m[4], m[3], m[1])} or ${asDate(m[4], m[1], m[3])}`;
  }
  return TYPE_YEAR_FIRST;
}

/** Why a form refuses the date field's text, or null for a whole date or nothing. */
export function dateRefusal(text: string): string | null {
  if (text === "" || isWholeDate(text)) return null;
  return orderRefusal(text) ?? (/^\d{4}-\d{2}-\d{2}$/.test(text) ? NO_SUCH_DATE : UNFINISHED);
}

const MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"];
const monthNamed = (word: string) => {
  const name = word.toLowerCase().replace(/\.$/, "");
  const month = name.length >= 3 ? MONTHS.findIndex((m) => m.startsWith(name)) : -1;
  return month < 0 ? null : month + 1;
};
const asDate = (year: string, month: string | number, day: string) =>
  `${year}-${String(month).padStart(2, "0")}-${day.padStart(2, "0")}`;

// A time of day after a date, with its seconds, its half of the day and its zone if written
// ("T10:00:00.5Z", " 10:00", ", 9:30 pm", " 10:00 +02:00").
const TIME_OF_DAY = /(?:T|,? )(?:[01]?\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:[.,]\d+)?)?(?: ?[ap]\.?m\.?)?(?: ?(?:Z|UTC|GMT|[+-]\d{2}(?::?\d{2})?))?$/i;

/**
 * The date a pasted text is, as yyyy-mm-dd, when it is a whole date in a form whose order is certain: year
 * first (2025-1-2, 2025/01/02, 2025.1.2, 20250102), a month named ("March 15, 2024", "15 Mar 2024"), or day
 * and month either way round where only one way is a date (15.03.2024, 03/15/2024) or both read alike
 * (03/03/2024). "unsure" for a date whose day and month could be either (1/2/2025); null for anything else.
 * A time of day after the date is dropped, its zone too: the date is the one written, never moved to
 * another zone's. A day the month lacks is left for the form to refuse, as when it is typed.
 */
export function pastedDate(text: string): string | "unsure" | null {
  const t = text.trim().replace(/\s+/g, " ").replace(TIME_OF_DAY, "");
  let m = /^(\d{4})(\d{2})(\d{2})$/.exec(t) ?? /^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})$/.exec(t);
  if (m) return m.length === 4 ? asDate(m[1], m[2], m[3]) : asDate(m[1], m[3], m[4]);
  m = /^(\d{1,2})([-/.])(\d{1,2})\2(\d{4})$/.exec(t);
  if (m) {
    const [first, second] = [Number(m[1]), Number(m[3])];
    if (first === second || (first > 12 && second <= 12)) return asDate(m[4], second, m[1]);
    if (first <= 12 && second > 12) return asDate(m[4], first, m[3]);
    return first > 12 ? null : "unsure";
  }
  const ordinal = "(\\d{1,2})(?:st|nd|rd|th)?\\.?";
  m = new RegExp(`^${ordinal} (?:of )?([a-z]+\\.?),? (\\d{4})$`, "i").exec(t);
  if (m && monthNamed(m[2])) return asDate(m[3], monthNamed(m[2])!, m[1]);
  m = new RegExp(`^([a-z]+\\.?) ${ordinal},? (\\d{4})$`, "i").exec(t);
  if (m && monthNamed(m[1])) return asDate(m[3], monthNamed(m[1])!, m[2]);
  return null;
}

/** An edit of a date field as the engine is about to make it: its kind (an InputEvent's inputType), the text
 * it brings and the selection it starts from. */
export type DateKeys = { kind: string; data: string; start: number; end: number };
/** The field's text after an edit and where its caret stands. */
export type EditedDate = { text: string; caret: number };
/** What an edit makes of a date field: its text and caret; a line telling why it was refused, the text and caret
 * staying as they are; or null, refused without a word, as a key that does nothing. */
export type DateEdit = EditedDate | string | null;

const WIDTH = 10; // "yyyy-mm-dd"
const isPlace = (i: number) => i >= 0 && i < WIDTH && i !== 4 && i !== 7;
const placeFrom = (i: number) => {
  while (i < WIDTH && !isPlace(i)) i++;
  return i;
};
const placeBefore = (i: number) => {
  do i--;
  while (i >= 0 && !isPlace(i));
  return i;
};
const partOf = (i: number) => (i < 4 ? [0, 4] : i < 7 ? [5, 7] : [8, 10]);

const LONGEST_TYPED = "dd.mm.yyyy".length;

/**
 * An edit of a date typed in another order (`orderRefusal`), made as in any text field: digits and the three
 * separators only, as long as a date written so. It stays as typed until it is a whole date of one reading,
 * which it becomes, year first, as a paste of it would.
 */
function editInOrderTyped(text: string, kind: string, data: string, start: number, end: number): DateEdit {
  let from = start;
  let to = end;
  if (kind.startsWith("insert")) {
    if (!/^[\d./-]+$/.test(data)) return null;
  } else if (start === end) {
    // A word is a run of digits, with the separators between it and the caret.
    const digit = (i: number) => /\d/.test(text[i] ?? "");
    const reach = kind.includes("Word") ? "part" : kind.includes("Line") ? "all" : "place";
    if (kind.endsWith("Forward")) {
      to = reach === "all" ? text.length : start + 1;
      if (reach === "part") {
        while (to < text.length && !digit(to - 1)) to++;
        while (to < text.length && digit(to)) to++;
      }
    } else {
      from = reach === "all" ? 0 : start - 1;
      if (reach === "part") {
        while (from > 0 && !digit(from)) from--;
        while (from > 0 && digit(from - 1)) from--;
      }
    }
    if (from < 0 || to > text.length) return null;
  }
  const put = kind.startsWith("insert") ? data : "";
  const next = text.slice(0, from) + put + text.slice(to);
  if (next.length > LONGEST_TYPED) return null;
  const date = dayMonthYear(next) ? pastedDate(next) : null;
  if (date !== null && date !== "unsure") return { text: date, caret: date.length };
  return { text: next, caret: from + put.length };
}

/**
 * What an edit makes of a date field's text, place by place, so that it changes only the part where it is
 * made: a digit fills the place after the caret (over a dash) whatever it held, Backspace and Delete empty one
 * place and leave the others where they are, a selection is emptied. An emptied place shows EMPTY_PLACE until
 * a digit fills it again; places emptied at the end drop off, so typing and Backspace at the end add and take
 * digits as in any field. Text typed at the end of a text without gaps, or over all of it, reads as `typedDate`
 * reads it, unless a separator comes before the year's four digits: a date typed day or month first is kept as
 * typed (`orderRefusal`), its digits never moved into the year. A paste that is a whole date (`pastedDate`)
 * replaces the whole text wherever it is made; any other is refused with PASTE_YEAR_FIRST unless it is digits
 * that fit the part at the caret.
 */
export function editDate(text: string, keys: DateKeys): DateEdit {
  const { kind, data } = keys;
  const start = Math.min(keys.start, keys.end);
  const end = Math.max(keys.start, keys.end);
  const inAnotherOrder = orderRefusal(text) !== null;
  const cells = [...text.padEnd(WIDTH, EMPTY_PLACE)].map((c, i) => (isPlace(i) ? c : "-"));
  const empty = (from: number, to: number) => {
    for (let i = from; i < to; i++) if (isPlace(i)) cells[i] = EMPTY_PLACE;
  };
  const shown = (caret: number): EditedDate => {
    let last = WIDTH - 1;
    while (last >= 0 && (!isPlace(last) || cells[last] === EMPTY_PLACE)) last--;
    const next = cells.slice(0, last + 1).join("");
    return { text: next, caret: Math.min(caret, next.length) };
  };

  if (kind.startsWith("insert")) {
    if (data === "") return null;
    if (kind === "insertFromPaste" || kind === "insertFromDrop") {
      const date = pastedDate(data);
      if (date !== null && date !== "unsure") return { text: date, caret: date.length };
      // Anything else pasted goes in only as digits for the part at the caret: spread over the parts after it,
      // a date's digits would make another date.
      const digits = data.trim();
      const at = placeFrom(start);
      if (date !== null || !/^\d+$/.test(digits)) return PASTE_YEAR_FIRST;
      if (inAnotherOrder) return editInOrderTyped(text, kind, digits, start, end);
      if (at >= WIDTH || at + digits.length > partOf(at)[1]) return PASTE_YEAR_FIRST;
    }
    if (inAnotherOrder) return editInOrderTyped(text, kind, data, start, end);
    if ((start === 0 && end === text.length) || (start === text.length && !text.includes(EMPTY_PLACE))) {
      const typed = text.slice(0, start) + data;
      if (ANOTHER_ORDER.test(typed)) return editInOrderTyped(text, kind, data, start, end);
      const next = typedDate(typed);
      return next === text ? null : { text: next, caret: next.length };
    }
    const digits = data.replace(/[\s\-/.]/g, "");
    if (!/^\d+$/.test(digits)) return null;
    empty(start, end);
    let at = start;
    for (const digit of digits) {
      at = placeFrom(at);
      if (at >= WIDTH) return null;
      cells[at++] = digit;
    }
    return shown(at);
  }
  if (!kind.startsWith("delete")) return null;
  if (inAnotherOrder) return editInOrderTyped(text, kind, "", start, end);
  if (start !== end) {
    empty(start, end);
    return shown(start);
  }
  const reach = kind.includes("Word") ? "part" : kind.includes("Line") ? "all" : "place";
  if (kind.endsWith("Forward")) {
    const at = placeFrom(start);
    if (at >= text.length) return null;
    const to = reach === "part" ? partOf(at)[1] : reach === "all" ? WIDTH : at + 1;
    empty(at, to);
    return shown(to);
  }
  const at = placeBefore(start);
  if (at < 0) return null;
  const from = reach === "part" ? partOf(at)[0] : reach === "all" ? 0 : at;
  empty(from, at + 1);
  return shown(from);
}

type DateInputProps = Omit<React.InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> & {
  id: string;
  value: string;
  onChange: (text: string) => void;
  /** A refusal of the date shown under the field, which it marks invalid. */
  refusal?: string | null;
};

/**
 * A date field whose date is typed, year first, in the order the application shows dates. The engine's own
 * date field is not used: WebKitGTK opens a calendar on a click into it, a popup that takes the digits typed
 * next and swallows the next click, and its parts never pass on to the next one as digits fill them.
 * Every edit is made by `editDate` in place of the engine's, before the engine makes its own: an edit the
 * engine made first would have moved the digits after the caret into other parts of the date.
 */
export const DateInput = React.forwardRef<HTMLInputElement, DateInputProps>(
  ({ id, value, onChange, refusal: formRefusal, ...props }, ref) => {
    // A date typed in another order is refused as it is typed, not only as its form is sent.
    const refusal = orderRefusal(value) ?? formRefusal;
    const field = useRef<HTMLInputElement>(null);
    useImperativeHandle(ref, () => field.current!, []);
    const latest = useRef({ value, onChange });
    latest.current = { value, onChange };
    // Why a paste was refused, shown until the field is next edited.
    const [pasteRefusal, setPasteRefusal] = useState<string | null>(null);
    const dropRefusal = useDropRefusal(id);
    useEffect(() => {
      const input = field.current!;
      const edit = (keys: DateKeys) => {
        const edited = editDate(input.value, keys);
        if (typeof edited === "string") setPasteRefusal(edited);
        if (edited === null || typeof edited === "string") return;
        setPasteRefusal(null);
        // Written here, so the caret set next stays: the render that follows finds the text already shown.
        if (edited.text !== input.value) input.value = edited.text;
        input.setSelectionRange(edited.caret, edited.caret);
        if (edited.text !== latest.current.value) latest.current.onChange(edited.text);
      };
      const range = () => ({ start: input.selectionStart ?? input.value.length, end: input.selectionEnd ?? input.value.length });
      // A paste is taken here too, not from its paste event: WebKitGTK's paste event for the middle button
      // reads the clipboard, not the selection the button pastes. Engines differ in where a paste's text comes:
      // WebKitGTK's in the event's data, chromium's in its dataTransfer.
      const onBeforeInput = (e: InputEvent) => {
        // A composition cannot be stopped; its text is put back as the field re-renders.
        if (e.isComposing || !e.cancelable) return;
        e.preventDefault();
        edit({ kind: e.inputType, data: e.data ?? e.dataTransfer?.getData("text/plain") ?? "", ...range() });
      };
      // A drop goes in as a paste does at the place it lands: a whole date over the whole field, digits into
      // the part there; anything else is refused, with the line a paste gets.
      const dropAt = (text: string, at: number): DateKeys => ({ kind: "insertFromDrop", data: text, start: at, end: at });
      const stopDrops = takeDropsBy(input, {
        refusal: (text, at) => {
          const edited = editDate(input.value, dropAt(text, at));
          return typeof edited === "string" ? edited : edited === null ? PASTE_YEAR_FIRST : null;
        },
        take: (text, at) => edit(dropAt(text, at)),
      });
      input.addEventListener("beforeinput", onBeforeInput);
      return () => {
        input.removeEventListener("beforeinput", onBeforeInput);
        stopDrops();
      };
    }, []);
    return (
      <>
        <Input
          ref={field}
          id={id}
          inputMode="numeric"
          autoComplete="off"
          spellCheck={false}
          placeholder="yyyy-mm-dd"
          value={value}
          // Every edit goes through the listeners above; what still reaches here (a composition) is undone.
          onChange={() => undefined}
          aria-invalid={refusal ? true : undefined}
          aria-describedby={(pasteRefusal ?? dropRefusal ?? refusal) ? `${id}-refused` : undefined}
          {...selectWholeOnEntry}
          {...props}
        />
        {/* The line's room is kept, so that nothing below moves as it comes and goes while the date is typed. */}
        <ErrorLine id={`${id}-refused`} reserved message={pasteRefusal ?? dropRefusal ?? refusal} />
      </>
    );
  },
);
DateInput.displayName = "DateInput";

/**
 * The state of a form's date field: `field` goes to its DateInput; `value` is the whole date typed, or ""
 * when there is none; `whole()`, asked before the form is sent, answers whether the field holds a whole
 * date or nothing, and otherwise refuses what it holds in place. The refusal follows the text while it
 * stays, and goes as soon as the field holds a whole date or nothing again.
 */
export function useDateField(initial: string) {
  const [text, setText] = useState(initial);
  const [refused, setRefused] = useState(false);
  const refusal = dateRefusal(text);
  const whole = () => {
    setRefused(refusal !== null);
    return refusal === null;
  };
  const onChange = (next: string) => {
    setText(next);
    if (dateRefusal(next) === null) setRefused(false);
  };
  return {
    value: refusal === null ? text : "",
    setValue: setText,
    whole,
    field: { value: text, refusal: refused ? refusal : null, onChange },
  };
}
