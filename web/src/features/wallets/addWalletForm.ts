import { useRef, useState, type SetStateAction } from "react";
import { addMultisigWallet, addWallet, detectSourceType, type NewWallet, type Wallet } from "./api";
import { BTC_AMOUNT, numberField, wholeNumber, type NumberField, type NumberRules } from "@/lib/numbers";
import { classifyNote, classifySecret, firstSecret } from "@/lib/secretScreen";
import { useSecretFields } from "@/hooks/useSecretFields";

const MANUAL_TYPES = new Set(["exchange", "etf", "retirement"]);
export const KEY_TYPES = new Set(["xpub", "ypub", "zpub"]);
const NETWORK = "bitcoin";

export type Mode = "manual" | "multisig" | "key";
export interface CosignerRow {
  label: string;
  xpub: string;
  fingerprint: string;
  path: string;
  /** Some text of the row was refused as a secret, by the page or the back end: the row goes as the dialog closes. */
  refused?: boolean;
}

export function modeOf(custody: string): Mode {
  if (MANUAL_TYPES.has(custody)) return "manual";
  if (custody === "multisig_vault") return "multisig";
  return "key";
}

export const blank = (s: string) => s.trim() === "";
export const cosignerRow = (n: number): CosignerRow => ({ label: `Cosigner ${n}`, xpub: "", fingerprint: "", path: "" });
const initialRows = (): CosignerRow[] => [1, 2, 3].map(cosignerRow);
// The choices a new form starts from, and goes back to after a save.
const START = { custody: "cold_storage", risk: "medium", threshold: "2" };

export const rowTexts = (r: CosignerRow) => [r.label, r.xpub, r.fingerprint, r.path];
// A row keeps its mark once a text of it has been refused, whatever is typed over that text after.
const marked = (rows: CosignerRow[]) =>
  rows.map((r) => (r.refused || firstSecret(rowTexts(r)) === null ? r : { ...r, refused: true }));

// The field wraps, but what it holds is one line, as a pasted key or descriptor is: line breaks at the ends
// go, line breaks inside become spaces (so a seed phrase pasted in lines is still recognised).
export const oneLine = (text: string) => text.replace(/^[\r\n]+|[\r\n]+$/g, "").replace(/[\r\n]+/g, " ");

// Pelto adds wallets of the bitcoin main network only: a test network's key or address (a tpub, upub or vpub
// and their multisig forms; tb1, bcrt1, or a base58 address of m, n or 2), or a descriptor of such keys, is
// named as what it is while typed, and never sent.
const TEST_KEY = "tpub|upub|vpub|Upub|Vpub";
const TEST_KEY_AT_START = new RegExp(`^(${TEST_KEY})`);
const TEST_KEY_IN_DESCRIPTOR = new RegExp(`(?:^|[^A-Za-z0-9])(${TEST_KEY})[1-9A-HJ-NP-Za-km-z]{20}`);
const TEST_SEGWIT_ADDRESS = /^(tb1|bcrt1)/i;
const TEST_BASE58_ADDRESS = /^([mn2])[1-9A-HJ-NP-Za-km-z]{25,34}$/;
const MAIN_NETWORK_ONLY = "Pelto adds wallets of the bitcoin main network only.";

/** The line that names a pasted test-network key, address or descriptor, or null for any other text. */
export function testNetworkLine(text: string): string | null {
  const t = text.trim();
  let what: string | null = null;
  let m: RegExpExecArray | null;
  if (t.startsWith("[") || t.includes("(")) {
    if ((m = TEST_KEY_IN_DESCRIPTOR.exec(t))) what = `a descriptor with a test-network key (${m[1]})`;
  } else if ((m = TEST_KEY_AT_START.exec(t))) what = `a test-network key (${m[1]})`;
  else if ((m = TEST_SEGWIT_ADDRESS.exec(t) ?? TEST_BASE58_ADDRESS.exec(t))) {
    what = `a test-network address (${m[1].toLowerCase()}…)`;
  }
  return what === null ? null : `Detected: ${what}. ${MAIN_NETWORK_ONLY}`;
}

/** The line under a text the back end knows no kind for: what Add would answer, before Add is pressed. */
export const UNKNOWN_SOURCE_LINE =
  "Detected: unknown. Pelto takes a wallet's descriptor, its xpub, ypub or zpub, or one of its bitcoin addresses.";

/** The line under a cosigner's key of a test network, named as the key field names it, or null. */
export function cosignerNetworkLine(row: CosignerRow): string | null {
  // A row's key is a key: what the key field would call a test-network address is no key at all.
  return TEST_KEY_AT_START.test(row.xpub.trim()) ? testNetworkLine(row.xpub) : null;
}

/**
 * What the threshold may be: at most the cosigners with a key, as the vault goes with those alone. While fewer
 * than two have one (no vault yet), the rows are still being filled, and it is at most the rows.
 */
export function thresholdRules(rows: CosignerRow[]): NumberRules {
  const keyed = rows.filter((r) => !blank(r.xpub)).length;
  if (keyed < 2) return wholeNumber(1, rows.length, "2");
  return { ...wholeNumber(1, keyed, "2"), aboveMax: `At most ${keyed}: ${keyed} cosigners have a key` };
}

/** Every field of the add-wallet dialog, what it can save, and the pasted text's detected kind. */
export function useAddWalletForm() {
  const [name, setName] = useState("");
  const names = useSecretFields({ name }, classifyNote);
  const [custody, setCustody] = useState(START.custody);
  const [risk, setRisk] = useState(START.risk);
  const [pasted, setPasted] = useState("");
  // The kind the back end found in a text holds for that text alone: a new text has none until its own
  // answer comes, and an answer for a text replaced since is dropped (answers may come out of order).
  const [detection, setDetection] = useState({ text: "", kind: "unknown" });
  const latest = useRef("");
  const [balance, setBalance] = useState("");
  const [fingerprint, setFingerprint] = useState("");
  const [path, setPath] = useState("");
  const [threshold, setThreshold] = useState(START.threshold);
  const [rows, setMarkedRows] = useState<CosignerRow[]>(initialRows);
  // A manual wallet is its typed balance, which no page edits afterwards: it is asked for, never left out.
  const balanceField = numberField(balance, setBalance, BTC_AMOUNT, "Enter the balance, e.g. 1.25");
  const thresholdField = numberField(threshold, setThreshold, thresholdRules(rows), "Enter how many keys must sign");
  // The texts refused as a secret, by the page or the back end, since they were last empty: they are
  // forgotten as the dialog closes, also when edited after the refusal (a phrase but its last letters).
  const refused = useRef(new Set<"pasted" | "fingerprint" | "path">());
  const watch = (field: "pasted" | "fingerprint" | "path", text: string, kind = classifySecret(text)) => {
    if (text === "") refused.current.delete(field);
    else if (kind !== null) refused.current.add(field);
  };
  const setRows = (next: SetStateAction<CosignerRow[]>) =>
    setMarkedRows((rs) => marked(typeof next === "function" ? next(rs) : next));

  const mode = modeOf(custody);
  const secret = classifySecret(pasted);
  const testNetwork = secret === null ? testNetworkLine(pasted) : null;
  // Each text is checked once as it is typed and once as it renders, however long it is.
  const detectable = (text: string, kind: unknown) =>
    kind === null && text.trim().length > 3 && testNetworkLine(text) === null;
  const detecting = detectable(pasted, secret) && detection.text !== pasted;
  const detected = detection.text === pasted ? detection.kind : "unknown";
  // The kind the dialog shows, with the fields that go with it: while a new text's answer is on its way, the
  // last answer's, so those lines stay as they are rather than going and coming back with each key typed.
  const shownKind = detecting ? detection.kind : detected;
  // No kind is known for the text (the back end's answer, or too short to ask): Add would be refused.
  const unknown = pasted !== "" && secret === null && testNetwork === null && !detecting && detected === "unknown";

  function onPaste(text: string) {
    const kind = classifySecret(text);
    watch("pasted", text, kind);
    setPasted(text);
    latest.current = text;
    // A text too short to ask about, or a secret, shows no kind's lines: the next text's lines start from
    // none, not from those of a key the field held before it was emptied.
    if (!detectable(text, kind)) {
      setDetection({ text: "", kind: "unknown" });
      return;
    }
    const answer = (kind: string) => {
      if (latest.current === text) setDetection({ text, kind });
    };
    detectSourceType(text).then(answer, () => answer("unknown"));
  }

  /** Marks every text that a request sent as refused: the back end refused one of them as a secret. */
  function refusedBySender() {
    for (const field of ["pasted", "fingerprint", "path"] as const) refused.current.add(field);
    names.refuseAll();
    setMarkedRows((rs) => rs.map((r) => ({ ...r, refused: true })));
  }

  /**
   * Forgets every text refused as a spending secret, as the dialog closes: the other texts stay as a
   * draft, but a secret is kept nowhere once its refusal is out of sight.
   */
  function forgetSecrets() {
    if (names.forget().name !== undefined) setName("");
    const gone = refused.current;
    if (gone.has("pasted")) {
      setPasted("");
      latest.current = "";
      // The kind found for a text typed on the way to the secret (the phrase but its last word).
      setDetection({ text: "", kind: "unknown" });
    }
    if (gone.has("fingerprint")) setFingerprint("");
    if (gone.has("path")) setPath("");
    gone.clear();
    setMarkedRows((rs) => (rs.some((r) => r.refused) ? rs.map((r, i) => (r.refused ? cosignerRow(i + 1) : r)) : rs));
  }

  /**
   * Puts every field back at its start after a save, the choices and the cosigners too: a second vault
   * would otherwise go out with the first one's keys unless each was typed over.
   */
  function reset() {
    refused.current.clear();
    names.forget();
    latest.current = "";
    setName("");
    setCustody(START.custody);
    setRisk(START.risk);
    setPasted("");
    setDetection({ text: "", kind: "unknown" });
    setBalance("");
    setFingerprint("");
    setPath("");
    setThreshold(START.threshold);
    setMarkedRows(initialRows());
  }

  return {
    fields: { name, custody, risk, pasted, detected, balance, fingerprint, path, threshold, rows },
    set: {
      setName,
      setCustody,
      setRisk,
      setBalance,
      setFingerprint: (text: string) => (watch("fingerprint", text), setFingerprint(text)),
      setPath: (text: string) => (watch("path", text), setPath(text)),
      setThreshold,
      setRows,
    },
    numbers: { balance: balanceField, threshold: thresholdField },
    mode,
    secret,
    testNetwork,
    unknown,
    nameSecret: names.secret,
    detecting,
    shownKind,
    onPaste,
    refusedBySender,
    forgetSecrets,
    reset,
  };
}

export type AddWalletForm = ReturnType<typeof useAddWalletForm>;
export type AddWalletFields = AddWalletForm["fields"];

/** The kind of secret a text that saving would send holds, or null. */
export function secretToSend(form: AddWalletForm): ReturnType<typeof classifySecret> {
  const { detected, fingerprint, path, rows } = form.fields;
  if (form.nameSecret !== null) return form.nameSecret;
  if (form.mode === "multisig") return firstSecret(rows.flatMap(rowTexts));
  if (form.mode === "manual") return null;
  return form.secret ?? (KEY_TYPES.has(detected) ? firstSecret([fingerprint, path]) : null);
}

/** Whether the fields hold enough to save (a secret typed in never does, nor a text whose kind is not known yet). */
export function canSave(form: AddWalletForm): boolean {
  const { name, pasted, rows } = form.fields;
  const filledRows = rows.filter((r) => !blank(r.xpub));
  return !(
    secretToSend(form) !== null ||
    name === "" ||
    (form.mode === "manual" && form.numbers.balance.value === null) ||
    (form.mode === "multisig" &&
      (form.numbers.threshold.value === null ||
        filledRows.length < 2 ||
        filledRows.some((r) => blank(r.fingerprint) || blank(r.path) || cosignerNetworkLine(r) !== null))) ||
    (form.mode === "key" && (pasted === "" || form.detecting || form.testNetwork !== null || form.unknown))
  );
}

// The number a field of the form holds: saving is offered only once each field it sends holds one.
function numberIn(field: NumberField): number {
  if (field.value === null) throw new Error(field.line ?? "a number is missing");
  return field.value;
}

function saveMultisig(f: AddWalletFields, threshold: NumberField): Promise<Wallet> {
  return addMultisigWallet({
    name: f.name,
    custodyType: f.custody,
    riskLevel: f.risk,
    network: NETWORK,
    thresholdM: numberIn(threshold),
    cosigners: f.rows
      .filter((r) => !blank(r.xpub))
      .map((r) => ({
        id: "",
        label: r.label,
        xpub: r.xpub.trim(),
        fingerprint: blank(r.fingerprint) ? null : r.fingerprint.trim(),
        derivation_path: blank(r.path) ? null : r.path.trim(),
        is_mine: false,
        hardware_model: null,
      })),
    scriptType: "p2wsh",
  });
}

function saveSingle(mode: Mode, f: AddWalletFields, balance: NumberField): Promise<Wallet> {
  const { detected, pasted } = f;
  const input: NewWallet = {
    name: f.name,
    custody_type: f.custody,
    risk_level: f.risk,
    source_type: mode === "manual" ? "manual" : detected,
    network: NETWORK,
  };
  if (mode === "key" && (detected === "descriptor" || detected === "address")) input.descriptor = pasted;
  if (mode === "key" && KEY_TYPES.has(detected)) {
    input.xpub = pasted;
    if (!blank(f.fingerprint)) input.master_fingerprint = f.fingerprint.trim();
    if (!blank(f.path)) input.derivation_path = f.path.trim();
  }
  if (mode === "manual") input.manual_balance_sats = numberIn(balance);
  return addWallet(input);
}

/** Saves the wallet the form describes: a multisig vault with its cosigners, or a single-source wallet. */
export function saveWallet(form: AddWalletForm): Promise<Wallet> {
  const { mode, fields, numbers } = form;
  return mode === "multisig" ? saveMultisig(fields, numbers.threshold) : saveSingle(mode, fields, numbers.balance);
}
