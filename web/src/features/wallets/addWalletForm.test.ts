// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { canSave, useAddWalletForm } from "./addWalletForm";

const DESCRIPTOR = "wpkh(xpub661MyMwAqRbcF/0/*)";
const XPUB = "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const SEED = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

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
    shown: result.current.shownKind,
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
    expect(form.state()).toEqual({ detected: "descriptor", detecting: false, shown: "descriptor", saves: true });
    form.paste(XPUB);
    expect(form.state()).toEqual({ detected: "unknown", detecting: true, shown: "descriptor", saves: false });
    await form.answer(XPUB, "xpub");
    expect(form.state()).toEqual({ detected: "xpub", detecting: false, shown: "xpub", saves: true });
  });

  it("is the newest text's when an older text's answer comes after it", async () => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    form.paste(XPUB);
    await form.answer(XPUB, "xpub");
    await form.answer(DESCRIPTOR, "descriptor");
    expect(form.state()).toEqual({ detected: "xpub", detecting: false, shown: "xpub", saves: true });
  });

  it("is unknown when its detection fails, and the text can still be sent for the back end's word", async () => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    await form.answer(DESCRIPTOR, "descriptor");
    form.paste(XPUB);
    await form.answer(XPUB, null);
    expect(form.state()).toEqual({ detected: "unknown", detecting: false, shown: "unknown", saves: true });
  });

  // The kind shown, with its lines (an xpub's origin fields), holds while each next key's answer is on its
  // way, key after key, but none comes back once the field held no kind (emptied, or a secret).
  it.each<[string, string[], string]>([
    ["a key typed on", [XPUB.slice(0, -2), XPUB.slice(0, -1)], "xpub"],
    ["a key typed over", [XPUB.slice(0, -1), DESCRIPTOR], "xpub"],
    ["a field emptied first", ["", DESCRIPTOR], "unknown"],
    ["a field that held a secret", [SEED, DESCRIPTOR], "unknown"],
  ])("shows the last kind while the next answer is held: %s", async (_, texts, shown) => {
    const form = heldForm();
    form.paste(XPUB);
    await form.answer(XPUB, "xpub");
    for (const text of texts) form.paste(text);
    expect(form.state()).toEqual({ detected: "unknown", detecting: true, shown, saves: false });
  });
});

const XPRV = "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
const WIF = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
const CWIF = "L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ";

describe("a closing dialog's draft", () => {
  afterEach(() => vi.unstubAllGlobals());

  type Form = ReturnType<typeof useAddWalletForm>;
  const PUBLIC = { pasted: DESCRIPTOR, path: "84'/0'/0'", label: "Cosigner 1", key: XPUB };
  // Each way a secret comes into a field, the texts kept after the dialog closes, and the row left blank.
  it.each<[string, (f: Form) => void, Partial<typeof PUBLIC>]>([
    ["public texts all stay", () => {}, {}],
    ["a seed phrase in the key field goes", (f) => f.onPaste(SEED), { pasted: "" }],
    ["a seed phrase edited after its warning still goes", (f) => f.onPaste(SEED), { pasted: "" }],
    ["a private key in a descriptor goes", (f) => f.onPaste(`wpkh(${CWIF})`), { pasted: "" }],
    ["a private key in the key field goes", (f) => f.onPaste(WIF), { pasted: "" }],
    ["a seed phrase in the derivation path goes", (f) => f.set.setPath(SEED), { path: "" }],
    ["a seed phrase as a cosigner's label takes its row", (f) => f.set.setRows((rs) => [{ ...rs[0], label: SEED }, ...rs.slice(1)]), { label: "Cosigner 1", key: "" }],
    ["an extended private key as a cosigner's key takes its row", (f) => f.set.setRows((rs) => [{ ...rs[0], xpub: XPRV }, ...rs.slice(1)]), { key: "" }],
    ["a refusal by the back end takes every text sent", (f) => f.refusedBySender(), { pasted: "", path: "", key: "" }],
  ])("%s", (what, put, gone) => {
    installFakeHost({ detect_source_type: () => "descriptor" });
    const { result } = renderHook(() => useAddWalletForm());
    act(() => {
      result.current.set.setName("Savings");
      result.current.set.setPath(PUBLIC.path);
      result.current.set.setRows((rows) => [{ ...rows[0], xpub: PUBLIC.key }, ...rows.slice(1)]);
      result.current.onPaste(PUBLIC.pasted);
    });
    act(() => put(result.current));
    // Typed over after the warning: the last five letters gone, or the label, path or key put right.
    act(() => {
      const f = result.current;
      if (what.includes("edited")) f.onPaste(f.fields.pasted.slice(0, -5));
      if (f.fields.path !== PUBLIC.path) f.set.setPath(PUBLIC.path);
      f.set.setRows((rs) => [{ ...rs[0], label: PUBLIC.label, xpub: rs[0].xpub === XPRV ? PUBLIC.key : rs[0].xpub }, ...rs.slice(1)]);
    });
    act(() => result.current.forgetSecrets());
    const { name, path, pasted, rows } = result.current.fields;
    expect({ name, pasted, path, label: rows[0].label, key: rows[0].xpub }).toEqual({ name: "Savings", ...PUBLIC, ...gone });
  });

  it("keeps nothing of a phrase typed word by word: its first eleven words, typed again, are asked about afresh", async () => {
    const form = heldForm();
    const elevenWords = SEED.slice(0, SEED.lastIndexOf(" "));
    form.paste(elevenWords);
    await form.answer(elevenWords, "unknown");
    form.paste(SEED);
    form.forget();
    form.paste(elevenWords);
    expect(form.state()).toEqual({ detected: "unknown", detecting: true, shown: "unknown", saves: false });
  });
});
