// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { dateRefusal, editDate, isWholeDate, pastedDate, PASTE_YEAR_FIRST, typedDate, useDateField, type DateKeys } from "./DateInput";

describe("a typed date", () => {
  it.each([
    ["digits alone pass from part to part", "20311215", "2031-12-15"],
    ["a dash comes only with the digit after it, so Backspace takes digits away", "203112", "2031-12"],
    ["a separator typed after the year goes until the month's digit", "2031-", "2031"],
    ["a month closed by a separator after one digit gets its zero", "2031-3-", "2031-03"],
    ["any separator serves", "2031/3/7", "2031-03-7"],
    ["a pasted date stays as it was", "2024-03-01", "2024-03-01"],
    ["digits past the day are dropped", "2024030199", "2024-03-01"],
    ["what is not a digit or a separator is dropped", "2o24", "224"],
    ["nothing stays nothing", "", ""],
  ])("%s", (_what, typed, shown) => {
    expect(typedDate(typed)).toBe(shown);
  });

  it.each([
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2023-02-30", false],
    ["2024-13-01", false],
    ["2024-00-10", false],
    ["0000-01-01", false],
    ["0006-01-01", true],
    ["2024-03", false],
    ["2024-3-01", false],
    ["2024-0_-01", false],
  ])("%s is a whole date: %s", (text, whole) => {
    expect(isWholeDate(text)).toBe(whole);
  });

  it.each([
    ["", null],
    ["9999-12-31", null],
    ["2024-03", "Finish the date or clear it"],
    ["2031-0_-30", "Finish the date or clear it"],
    ["2023-02-30", "There is no such date"],
    ["2024-13-01", "There is no such date"],
    ["15.11.20", "Type the date year first, as yyyy-mm-dd"],
    ["203-", "Type the date year first, as yyyy-mm-dd"],
    ["1/2/2025", "Year first: 2025-02-01 or 2025-01-02"],
    ["13/14/2024", "Type the date year first, as yyyy-mm-dd"],
  ])("%s is refused with %s", (text, refusal) => {
    expect(dateRefusal(text)).toBe(refusal);
  });
});

describe("a pasted date", () => {
  it.each([
    ["2025-01-02", "2025-01-02"],
    ["2025-1-2", "2025-01-02"],
    ["2025/1/2", "2025-01-02"],
    ["2025.01.02", "2025-01-02"],
    [" 20250102\n", "2025-01-02"],
    ["15.03.2024", "2024-03-15"],
    ["03/15/2024", "2024-03-15"],
    ["03-03-2024", "2024-03-03"],
    ["March 15, 2024", "2024-03-15"],
    ["15 March 2024", "2024-03-15"],
    ["Sept. 3rd, 2024", "2024-09-03"],
    ["2023-02-30", "2023-02-30"],
    ["2027-03-15T10:00:00Z", "2027-03-15"],
    ["2027-03-15T23:30:00.250-08:00", "2027-03-15"],
    ["2027-03-15 10:00", "2027-03-15"],
    ["15.03.2027 9:05 pm", "2027-03-15"],
    ["March 15, 2027, 10:00 AM UTC", "2027-03-15"],
    ["1/2/2025", "unsure"],
    ["1/2/2025 10:00", "unsure"],
    ["2027-03-15T24:00", null],
    ["2027-03-15 10", null],
    ["2027-03-15 at noon", null],
    ["03/04/2024", "unsure"],
    ["13/14/2024", null],
    ["2025/1-2", null],
    ["15-03-24", null],
    ["Ma 15, 2024", null],
    ["15 Marching 2024", null],
    ["soon", null],
  ])("%j reads %s", (pasted, date) => {
    expect(pastedDate(pasted)).toBe(date);
  });
});

// A field's state is written with its caret as "|", or its selection in brackets; keys are typed text, "⌫"
// for Backspace, "⌦" for Delete, "^⌫" for a word's Backspace, or ["paste", text]. A paste refused with the
// line asking for the year first leaves the state as it was, marked " ✗".
type Key = string | ["paste", string];
const KINDS: Record<string, string> = { "⌫": "deleteContentBackward", "⌦": "deleteContentForward", "^⌫": "deleteWordBackward" };
function press(state: string, key: Key): string {
  const caret = state.indexOf("|");
  const text = state.replace(/[|[\]]/g, "");
  const [start, end] = caret >= 0 ? [caret, caret] : [state.indexOf("["), state.indexOf("]") - 1];
  const keys: DateKeys = Array.isArray(key)
    ? { kind: "insertFromPaste", data: key[1], start, end }
    : { kind: KINDS[key] ?? "insertText", data: KINDS[key] ? "" : key, start, end };
  const edited = editDate(text, keys);
  if (typeof edited === "string") return edited === PASTE_YEAR_FIRST ? `${state} ✗` : edited;
  if (edited === null) return `${text.slice(0, start)}|${text.slice(start)}`;
  return `${edited.text.slice(0, edited.caret)}|${edited.text.slice(edited.caret)}`;
}

describe("an edit of a date field", () => {
  it.each<[string, string, Key[], string]>([
    ["a digit inside a whole date replaces the one after the caret", "2024-0|3-01", ["4"], "2024-04|-01"],
    ["Backspace empties one place, and the next digit fills it", "2031-06|-30", ["⌫", "7"], "2031-07|-30"],
    ["a digit at the start replaces the first", "|2024-03-01", ["1"], "1|024-03-01"],
    ["Backspace steps over a dash, and digits fill the places in turn", "2024-12-|15", ["⌫", "⌫", "⌫", "0", "1", "1", "0"], "2020-11-0|5"],
    ["Backspace after a dash empties the year's last digit", "2024-|03-01", ["⌫"], "202|_-03-01"],
    ["Delete before a dash empties the month's first digit", "2024|-03-01", ["⌦"], "2024-_|3-01"],
    ["Delete empties places in turn", "2024-|03-01", ["⌦", "⌦"], "2024-__|-01"],
    ["a digit before a dash fills the place after it", "2024|-__-01", ["1", "2"], "2024-12|-01"],
    ["a selection is emptied, and typing fills it", "2024-[03]-01", ["⌫", "1", "2"], "2024-12|-01"],
    ["a digit typed over a selection fills its first place", "2024-[03]-01", ["1"], "2024-1|_-01"],
    ["a word's Backspace empties its part", "2024-03|-01", ["^⌫"], "2024-|__-01"],
    ["places emptied at the end drop off", "2031-0_-3|", ["⌫"], "2031-0|"],
    ["digits from empty fill year, month and day", "|", [..."20311215"], "2031-12-15|"],
    ["Backspace at the end takes the last digit", "2031-12-1|", ["⌫", "⌫"], "2031-1|"],
    ["a separator closes a month of one digit", "2031-3|", ["-", "7"], "2031-03-7|"],
    ["typing over the whole text starts a new date", "[2024-03-01]", ["2", "0"], "20|"],
    ["a date pasted over the whole text is taken in its usual forms", "[2024-03-01]", [["paste", "2031/6/30"]], "2031-06-30|"],
    ["a date pasted into an empty field is taken", "|", [["paste", " 20240229 "]], "2024-02-29|"],
    ["a whole date pasted at the start replaces the whole text", "|2024-03-16", [["paste", "2025/1/2"]], "2025-01-02|"],
    ["a whole date pasted inside replaces the whole text", "2024-0|3-16", [["paste", "2025-1-2"]], "2025-01-02|"],
    ["a whole date pasted over a part replaces the whole text", "2024-[03]-16", [["paste", "15.03.2024"]], "2024-03-15|"],
    ["a date with its month named pasted at the end replaces the text", "2024-03-16|", [["paste", "March 15, 2024"]], "2024-03-15|"],
    ["a date and time pasted inside replaces the whole text with its date", "2024-0|3-16", [["paste", "2027-03-15T10:00:00Z"]], "2027-03-15|"],
    ["a date of uncertain order is refused in place", "2024-[03]-16", [["paste", "1/2/2025"]], "2024-[03]-16 ✗"],
    ["a pasted text that is no date is refused", "|2024-03-16", [["paste", "soon"]], "|2024-03-16 ✗"],
    ["digits pasted inside fill the part at the caret", "2024-|__-01", [["paste", "12"]], "2024-12|-01"],
    ["a pasted digit replaces the one after the caret", "2024-0|3-01", [["paste", "4"]], "2024-04|-01"],
    ["a paste spreading over the next part is refused", "2024-|__-01", [["paste", "12-3"]], "2024-|__-01 ✗"],
    ["a paste running past the day is refused", "2024-03-0|1", [["paste", "12"]], "2024-03-0|1 ✗"],
    ["a paste after a whole date is refused", "2024-03-01|", [["paste", "5"]], "2024-03-01| ✗"],
    ["a digit after a whole date is refused", "2024-03-01|", ["5"], "2024-03-01|"],
    ["a letter inside is refused", "2024-0|3-01", ["x"], "2024-0|3-01"],
    ["a separator inside is refused", "2024-0|3-01", ["-"], "2024-0|3-01"],
    ["Backspace at the start is refused", "|2024-03-01", ["⌫"], "|2024-03-01"],
    ["Delete at the end is refused", "2024-03-01|", ["⌦"], "2024-03-01|"],
    ["a date typed day first, with dots, is read once it can be only one date", "|", [..."15.11.2023"], "2023-11-15|"],
    ["the same month first, with slashes", "|", [..."11/15/2023"], "2023-11-15|"],
    ["the same with dashes", "|", [..."15-11-2023"], "2023-11-15|"],
    ["a date typed day first is kept as typed on the way", "|", [..."15.11.20"], "15.11.20|"],
    ["one whose day and month could be either stays as typed", "|", [..."1/2/2025"], "1/2/2025|"],
    ["typed over a whole date", "[2024-03-01]", [..."3.4."], "3.4.|"],
    ["a separator before the year's fourth digit keeps the digits where they are", "|", [..."203-1"], "203-1|"],
    ["Backspace takes one character", "15.11.20|", ["⌫", "⌫", "⌫"], "15.11|"],
    ["a word's Backspace takes a part, and then one with its separator", "15.11.20|", ["^⌫", "^⌫"], "15.|"],
    ["an edit inside it is made where the caret is", "1|.11.2023", ["5"], "2023-11-15|"],
    ["a letter is refused", "15.1|", ["x"], "15.1|"],
    ["nothing longer than a date written so", "01.02.2025|", ["1"], "01.02.2025|"],
    ["digits pasted into it go in as typed", "15.11.|", [["paste", "2023"]], "2023-11-15|"],
  ])("%s", (_what, state, keys, after) => {
    expect(keys.reduce(press, state)).toBe(after);
  });
});

describe("a form's date field", () => {
  it("refuses a part or a date the calendar lacks when asked, follows the text while refused, and drops the refusal once the field is cleared or whole", () => {
    const { result } = renderHook(() => useDateField("2024-03-01"));
    const type = (text: string) => act(() => result.current.field.onChange(text));
    const state = () => ({ value: result.current.value, refusal: result.current.field.refusal });
    expect(state()).toEqual({ value: "2024-03-01", refusal: null });
    type("2024-0_-01");
    let whole = true;
    act(() => void (whole = result.current.whole()));
    expect([whole, state()]).toEqual([false, { value: "", refusal: "Finish the date or clear it" }]);
    type("2024-02-30");
    expect(state()).toEqual({ value: "", refusal: "There is no such date" });
    type("");
    expect(state()).toEqual({ value: "", refusal: null });
    type("2023-02-29");
    expect(state()).toEqual({ value: "", refusal: null });
    act(() => void result.current.whole());
    expect(state()).toEqual({ value: "", refusal: "There is no such date" });
    type("2024-02-29");
    expect(state()).toEqual({ value: "2024-02-29", refusal: null });
  });
});
