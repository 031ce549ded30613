import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOAST_DURATION_MS, toast, useToastStore } from "./toast-store";

describe("toasts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => vi.useRealTimers());

  const titles = () => useToastStore.getState().toasts.map((t) => t.title);

  it("keeps the three newest, newest first", () => {
    for (const n of [1, 2, 3, 4, 5]) toast({ title: `t${n}` });
    expect(titles()).toEqual(["t5", "t4", "t3"]);
  });

  it("removes each toast 4,000 ms after it was added", () => {
    toast({ title: "first" });
    vi.advanceTimersByTime(1000);
    toast({ title: "second", variant: "destructive" });
    vi.advanceTimersByTime(TOAST_DURATION_MS - 1000 - 1);
    expect(titles()).toEqual(["second", "first"]);
    vi.advanceTimersByTime(1);
    expect(titles()).toEqual(["second"]);
    vi.advanceTimersByTime(1000);
    expect(titles()).toEqual([]);
  });

  it("keeps a toast of infinite duration until it is closed", () => {
    const id = toast({ title: "kept", duration: Infinity });
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(titles()).toEqual(["kept"]);
    useToastStore.getState().dismiss(id);
    expect(titles()).toEqual([]);
  });
});
