// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { isWholeDate, typedDate, useDateField } from "./DateInput";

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
  ])("%s is a whole date: %s", (text, whole) => {
    expect(isWholeDate(text)).toBe(whole);
  });
});

describe("a form's date field", () => {
  it("refuses a part when asked, keeps the refusal while the field holds a part, and drops it once the field is cleared or whole", () => {
    const { result } = renderHook(() => useDateField("2024-03-01"));
    const type = (text: string) => act(() => result.current.field.onChange(text));
    const state = () => ({ value: result.current.value, unfinished: result.current.field.unfinished });
    expect(state()).toEqual({ value: "2024-03-01", unfinished: false });
    type("2024-03");
    let whole = true;
    act(() => void (whole = result.current.whole()));
    expect([whole, state()]).toEqual([false, { value: "", unfinished: true }]);
    type("2024-0");
    expect(state()).toEqual({ value: "", unfinished: true });
    type("");
    expect(state()).toEqual({ value: "", unfinished: false });
    type("2024-02-30");
    act(() => void result.current.whole());
    type("2024-02-29");
    expect(state()).toEqual({ value: "2024-02-29", unfinished: false });
  });
});
