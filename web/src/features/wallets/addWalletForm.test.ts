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
  const forget = () => act(() => result.current.forgetSecrets());
  return { paste, answer, state, forget };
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

const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const XPRV = "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
const WIF = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";

describe("a closing dialog's draft", () => {
  afterEach(() => vi.unstubAllGlobals());

  // What the key field and the cosigners' keys hold as the dialog closes, and what they keep.
  it.each([
    ["a seed phrase in the key field goes, the other texts stay", SEED, ["", XPUB], ""],
    ["a private key in the key field goes, the other texts stay", WIF, ["", XPUB], ""],
    ["an extended private key in a cosigner's key goes, the other texts stay", DESCRIPTOR, [XPRV, XPUB], DESCRIPTOR],
    ["public texts all stay", DESCRIPTOR, [XPUB, ""], DESCRIPTOR],
  ])("%s", (_what, pasted, keys, kept) => {
    installFakeHost({ detect_source_type: () => "descriptor" });
    const { result } = renderHook(() => useAddWalletForm());
    act(() => {
      result.current.set.setName("Savings");
      result.current.set.setPath("84'/0'/0'");
      result.current.set.setRows((rows) => rows.map((r, i) => ({ ...r, xpub: keys[i] ?? "", fingerprint: "73c5da0a" })));
      result.current.onPaste(pasted);
    });
    act(() => result.current.forgetSecrets());
    const { name, path, pasted: left, rows } = result.current.fields;
    expect({ name, path, left, keys: rows.map((r) => r.xpub), prints: rows.map((r) => r.fingerprint) }).toEqual({
      name: "Savings",
      path: "84'/0'/0'",
      left: kept,
      keys: [keys[0] === XPRV ? "" : keys[0], keys[1], ""],
      prints: ["73c5da0a", "73c5da0a", "73c5da0a"],
    });
  });

  it("keeps nothing of a phrase typed word by word: its first eleven words, typed again, are asked about afresh", async () => {
    const form = heldForm();
    const elevenWords = SEED.slice(0, SEED.lastIndexOf(" "));
    form.paste(elevenWords);
    await form.answer(elevenWords, "unknown");
    form.paste(SEED);
    form.forget();
    form.paste(elevenWords);
    expect(form.state()).toEqual({ detected: "unknown", detecting: true, saves: false });
  });
});
