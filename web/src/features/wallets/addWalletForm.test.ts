// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { canSave, cosignerNetworkLine, useAddWalletForm } from "./addWalletForm";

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

  // The back end would refuse a text of no known kind at Add: Add is disabled, and the line says so first.
  it.each<[string, string, string | null]>([
    ["the back end knows no kind for it", "just some words", "unknown"],
    ["its detection fails", XPUB, null],
  ])("is unknown, and not sent, when %s", async (_, text, kind) => {
    const form = heldForm();
    form.paste(DESCRIPTOR);
    await form.answer(DESCRIPTOR, "descriptor");
    form.paste(text);
    await form.answer(text, kind);
    expect(form.state()).toEqual({ detected: "unknown", detecting: false, shown: "unknown", saves: false });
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
  it.each<[string, (f: Form) => void, Partial<typeof PUBLIC & { name: string }>]>([
    ["public texts all stay", () => {}, {}],
    ["a seed phrase in the key field goes", (f) => f.onPaste(SEED), { pasted: "" }],
    ["a seed phrase edited after its warning still goes", (f) => f.onPaste(SEED), { pasted: "" }],
    ["a private key in a descriptor goes", (f) => f.onPaste(`wpkh(${CWIF})`), { pasted: "" }],
    ["a private key in the key field goes", (f) => f.onPaste(WIF), { pasted: "" }],
    ["a seed phrase in the derivation path goes", (f) => f.set.setPath(SEED), { path: "" }],
    ["a seed phrase as a cosigner's label takes its row", (f) => f.set.setRows((rs) => [{ ...rs[0], label: SEED }, ...rs.slice(1)]), { label: "Cosigner 1", key: "" }],
    ["an extended private key as a cosigner's key takes its row", (f) => f.set.setRows((rs) => [{ ...rs[0], xpub: XPRV }, ...rs.slice(1)]), { key: "" }],
    ["a seed phrase as the name goes, though put right after its warning", (f) => f.set.setName(SEED), { name: "" }],
    ["a refusal by the back end takes every text sent", (f) => f.refusedBySender(), { name: "", pasted: "", path: "", key: "" }],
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
      if (f.fields.name !== "Savings") f.set.setName("Savings");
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

const TPUB = "tpubDCxX2sYFS5bDkSe5GKKYHjBW7tgyN1R3UchpLJvdbf54ohxeGRtd8MbDUe1cguVHe4vnK68DsuD5MXjxi9EXx16rb9EnNsaF5KT99CinaJz";
const VPUB = "vpub5YvMuJNjRSYon44z9QmCfdf8SqJRVNvz6m55Qy5iVjZQxDfUgtiQjnc7CC1fAbED2tAGCZRERUfvtn2DstZGU6HMns6dXXH2wujSc2wfi2x";
const UPUB = "upub5E66bdhpGm1KvkssK3yaTYZdGs9yYkwVBeYrdaBq7jBXu7rFSEYr7iwyAz45AgaHdF3TT5pfxpKP1VQfAC9FfrbkvXQCwcTYgBfoDTNH1hz";
const VPUB_MULTI = "Vpub5jpT2Y7AzQ7BCdEN65EBVhzwAdLghjcaR2ikLEMFsWPpaQEPTJ6gpuU2zty8j2T7GMEF59RMJh4S1wdzB7iDcaQ2dLD2vvk2qe1KByf7ky3";
const ZPUB = "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";

describe("a test network's key or address", () => {
  afterEach(() => vi.unstubAllGlobals());

  const line = (what: string) => `Detected: ${what}. Pelto adds wallets of the bitcoin main network only.`;
  // What the user pastes, what the line calls it (null: a main-network text, asked of the back end as before).
  it.each<[string, string, string | null]>([
    ["tpub", TPUB, "a test-network key (tpub)"],
    ["upub", UPUB, "a test-network key (upub)"],
    ["vpub, not a zpub", VPUB, "a test-network key (vpub)"],
    ["multisig Vpub", VPUB_MULTI, "a test-network key (Vpub)"],
    ["vpub with blanks around", `  ${VPUB} `, "a test-network key (vpub)"],
    ["tb1 address", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", "a test-network address (tb1…)"],
    ["bcrt1 address", "bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080", "a test-network address (bcrt1…)"],
    ["bcrt1 address in capitals", "BCRT1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KYGT080", "a test-network address (bcrt1…)"],
    ["m address", "mkpZhYtJu2r87Js3pDiWJDmPte2NRZ8bJV", "a test-network address (m…)"],
    ["2 address", "2Mww8dCYPUpKHofjgcXcBCEGmniw9CoaiD2", "a test-network address (2…)"],
    ["descriptor of a tpub", `wpkh([73c5da0a/84'/1'/0']${TPUB}/0/*)`, "a descriptor with a test-network key (tpub)"],
    ["multisig descriptor with one vpub", `wsh(sortedmulti(2,${XPUB}/0/*,${VPUB}/0/*))`, "a descriptor with a test-network key (vpub)"],
    ["xpub", XPUB, null],
    ["zpub", ZPUB, null],
    ["bc1 address", "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", null],
    ["1 address", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", null],
    ["3 address", "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", null],
    ["descriptor of an xpub", `wpkh([73c5da0a/84'/0'/0']${XPUB}/0/*)`, null],
    ["a path typed in the key field", "m/84'/1'/0'", null],
  ])("%s", async (_, text, what) => {
    const asked: string[] = [];
    installFakeHost({ detect_source_type: ({ input }) => (asked.push(input as string), "descriptor") });
    const { result } = renderHook(() => useAddWalletForm());
    await act(async () => {
      result.current.set.setName("Regtest");
      result.current.onPaste(text);
    });
    const f = result.current;
    expect({ line: f.testNetwork, saves: canSave(f), shown: f.shownKind, asked }).toEqual(
      what === null
        ? { line: null, saves: true, shown: "descriptor", asked: [text] }
        : { line: line(what), saves: false, shown: "unknown", asked: [] },
    );
  });
});

describe("a multisig vault's cosigner key of a test network", () => {
  afterEach(() => vi.unstubAllGlobals());

  // The second row's key; the line under the row (null: none), as the key field words it for a key.
  it.each<[string, string, string | null]>([
    ["tpub", TPUB, "Detected: a test-network key (tpub). Pelto adds wallets of the bitcoin main network only."],
    ["multisig Vpub, blanks around", ` ${VPUB_MULTI} `, "Detected: a test-network key (Vpub). Pelto adds wallets of the bitcoin main network only."],
    ["xpub", XPUB, null],
    ["a test-network address, no key: left to the back end", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", null],
  ])("%s", (_, key, line) => {
    installFakeHost({});
    const { result } = renderHook(() => useAddWalletForm());
    act(() => {
      result.current.set.setName("Vault");
      result.current.set.setCustody("multisig_vault");
      result.current.set.setRows((rows) =>
        [XPUB, key].map((xpub, i) => ({ ...rows[i], xpub, fingerprint: "aaaaaaaa", path: "48'/0'/0'/2'" })),
      );
    });
    const rows = result.current.fields.rows;
    expect({ line: cosignerNetworkLine(rows[1]), saves: canSave(result.current) }).toEqual({ line, saves: line === null });
  });
});

describe("a multisig vault's threshold", () => {
  afterEach(() => vi.unstubAllGlobals());

  // Of three rows, how many hold a key; the threshold typed; the line under it and whether Add is offered.
  it.each<[string, number, string, string | null, boolean]>([
    ["more than the rows with a key", 2, "3", "At most 2: 2 cosigners have a key", false],
    ["all the rows with a key", 2, "2", null, true],
    ["every row with a key", 3, "3", null, true],
    ["while fewer than two rows have a key, judged against the rows", 1, "3", null, false],
    ["more than the rows", 1, "4", "At most 3", false],
  ])("%s", (_, keyed, threshold, line, saves) => {
    installFakeHost({});
    const { result } = renderHook(() => useAddWalletForm());
    act(() => {
      result.current.set.setName("Vault");
      result.current.set.setCustody("multisig_vault");
      result.current.set.setThreshold(threshold);
      result.current.set.setRows((rows) =>
        rows.map((r, i) => (i < keyed ? { ...r, xpub: XPUB, fingerprint: "aaaaaaaa", path: "48'/0'/0'/2'" } : r)),
      );
    });
    expect({ line: result.current.numbers.threshold.line, saves: canSave(result.current) }).toEqual({ line, saves });
  });
});
