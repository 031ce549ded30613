// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { useSecretFields } from "./useSecretFields";

const SEED = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const ELEVEN = SEED.slice(0, SEED.lastIndexOf(" "));

// A form of two texts, a name and a note, typed in turn; what it warns about, and what it forgets as it closes.
function form() {
  const { result } = renderHook(() => {
    const [texts, setTexts] = useState({ name: "Savings", note: "" });
    return { texts, setTexts, screen: useSecretFields(texts) };
  });
  const type = (patch: Partial<{ name: string; note: string }>) =>
    act(() => result.current.setTexts((t) => ({ ...t, ...patch })));
  return { result, type };
}

describe("a form's screened texts", () => {
  it.each<[string, (f: ReturnType<typeof form>) => void, Record<string, string>]>([
    ["ordinary texts are kept", (f) => f.type({ note: "phone 555 0100, evenings" }), {}],
    ["a phrase is forgotten, though cut to eleven words after its warning", (f) => {
      f.type({ note: SEED });
      f.type({ note: ELEVEN });
    }, { note: "" }],
    ["a phrase emptied by hand is no longer one to forget", (f) => {
      f.type({ note: SEED });
      f.type({ note: "" });
      f.type({ note: "bought in 2024" });
    }, {}],
    ["the back end's refusal takes every text it was sent", (f) => {
      f.type({ note: "a note" });
      act(() => f.result.current.screen.failed("this looks like a seed phrase. Pelto never takes one"));
    }, { name: "", note: "" }],
    ["any other failure takes none", (f) => act(() => f.result.current.screen.failed("database is locked")), {}],
  ])("%s", (_, steps, forgotten) => {
    const f = form();
    steps(f);
    expect(f.result.current.screen.forget()).toEqual(forgotten);
    // Forgotten once: the next closing has nothing more to take.
    expect(f.result.current.screen.forget()).toEqual({});
  });

  it("warns while a text holds a secret, naming the first field's kind", () => {
    const f = form();
    f.type({ note: `key: L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ` });
    expect(f.result.current.screen.kinds).toEqual({ name: null, note: "wif" });
    f.type({ name: SEED });
    expect(f.result.current.screen.secret).toBe("seed");
    f.type({ name: "Savings", note: "my savings 2024" });
    expect(f.result.current.screen.secret).toBeNull();
  });
});
