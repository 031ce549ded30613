// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { canSave, useAddWalletForm } from "./addWalletForm";

const DESCRIPTOR = "wpkh(xpub661MyMwAqRbcF/0/*)";
const XPUB = "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";

// A form whose back end holds each detection until the test answers it: `answer(text, kind)` settles the
// call made for `text` (a kind of null makes it fail).
function heldForm() {
  const pending = new Map<string, { resolve: (kind: string) => void; reject: (e: string) => void }>();
  installFakeHost({
    detect_source_type: ({ input }) =>
      new Promise((resolve, reject) => pending.set(input as string, { resolve, reject })),
  });
  const { result } = renderHook(() => useAddWalletForm());
  act(() => result.current.set.setName("Savings"));
  const paste = (text: string) => act(() => result.current.onPaste(text));
  const answer = async (text: string, kind: string | null) => {
    const call = pending.get(text);
    if (!call) throw new Error(`no detection asked for ${text}`);
    await act(async () => (kind === null ? call.reject("detect failed") : call.resolve(kind)));
  };
  const state = () => ({
    detected: result.current.fields.detected,
    detecting: result.current.detecting,
    saves: canSave(result.current),
  });
  return { paste, answer, state };
}

describe("the pasted text's kind", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("belongs to its own text: a new text has none, and cannot be saved, until its answer comes", async () => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    await form.answer(DESCRIPTOR, "descriptor");
    expect(form.state()).toEqual({ detected: "descriptor", detecting: false, saves: true });
    form.paste(XPUB);
    expect(form.state()).toEqual({ detected: "unknown", detecting: true, saves: false });
    await form.answer(XPUB, "xpub");
    expect(form.state()).toEqual({ detected: "xpub", detecting: false, saves: true });
  });

  it("is the newest text's when an older text's answer comes after it", async () => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    form.paste(XPUB);
    await form.answer(XPUB, "xpub");
    await form.answer(DESCRIPTOR, "descriptor");
    expect(form.state()).toEqual({ detected: "xpub", detecting: false, saves: true });
  });

  it("is unknown when its detection fails, and the text can still be sent for the back end's word", async () => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    await form.answer(DESCRIPTOR, "descriptor");
    form.paste(XPUB);
    await form.answer(XPUB, null);
    expect(form.state()).toEqual({ detected: "unknown", detecting: false, saves: true });
  });
});
