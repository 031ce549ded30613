import { useRef, useState } from "react";
import { addMultisigWallet, addWallet, detectSourceType, type NewWallet, type Wallet } from "./api";
import { classifySecret } from "./classifySecret";

const MANUAL_TYPES = new Set(["exchange", "etf", "retirement"]);
export const KEY_TYPES = new Set(["xpub", "ypub", "zpub"]);
const NETWORK = "bitcoin";

export type Mode = "manual" | "multisig" | "key";
export interface CosignerRow {
  label: string;
  xpub: string;
  fingerprint: string;
  path: string;
}

export function modeOf(custody: string): Mode {
  if (MANUAL_TYPES.has(custody)) return "manual";
  if (custody === "multisig_vault") return "multisig";
  return "key";
}

export const blank = (s: string) => s.trim() === "";
export const cosignerRow = (n: number): CosignerRow => ({ label: `Cosigner ${n}`, xpub: "", fingerprint: "", path: "" });
const initialRows = (): CosignerRow[] => [1, 2, 3].map(cosignerRow);

const withoutSecretKey = (row: CosignerRow): CosignerRow => (classifySecret(row.xpub) === null ? row : { ...row, xpub: "" });

// The field wraps, but what it holds is one line, as a pasted key or descriptor is: line breaks at the ends
// go, line breaks inside become spaces (so a seed phrase pasted in lines is still recognised).
export const oneLine = (text: string) => text.replace(/^[\r\n]+|[\r\n]+$/g, "").replace(/[\r\n]+/g, " ");

/** Every field of the add-wallet dialog, what it can save, and the pasted text's detected kind. */
export function useAddWalletForm() {
  const [name, setName] = useState("");
  const [custody, setCustody] = useState("cold_storage");
  const [risk, setRisk] = useState("medium");
  const [pasted, setPasted] = useState("");
  // The kind the back end found in a text holds for that text alone: a new text has none until its own
  // answer comes, and an answer for a text replaced since is dropped (answers may come out of order).
  const [detection, setDetection] = useState({ text: "", kind: "unknown" });
  const latest = useRef("");
  const [balance, setBalance] = useState("");
  const [fingerprint, setFingerprint] = useState("");
  const [path, setPath] = useState("");
  const [threshold, setThreshold] = useState(2);
  const [rows, setRows] = useState<CosignerRow[]>(initialRows);

  const mode = modeOf(custody);
  const secret = classifySecret(pasted);
  const detectable = (text: string) => !classifySecret(text) && text.trim().length > 3;
  const detecting = detectable(pasted) && detection.text !== pasted;
  const detected = detection.text === pasted ? detection.kind : "unknown";
  // The kind the dialog shows, with the fields that go with it: while a new text's answer is on its way, the
  // last answer's, so those lines stay as they are rather than going and coming back with each key typed.
  const shownKind = detecting ? detection.kind : detected;

  function onPaste(text: string) {
    setPasted(text);
    latest.current = text;
    if (!detectable(text)) return;
    const answer = (kind: string) => {
      if (latest.current === text) setDetection({ text, kind });
    };
    detectSourceType(text).then(answer, () => answer("unknown"));
  }

  /**
   * Forgets every text refused as a spending secret (the key field's, a cosigner's key), as the dialog
   * closes: the other texts stay as a draft, but a secret is kept nowhere once its refusal is out of sight.
   */
  function forgetSecrets() {
    if (classifySecret(pasted) !== null) {
      setPasted("");
      latest.current = "";
      // The kind found for a text typed on the way to the secret (the phrase but its last word).
      setDetection({ text: "", kind: "unknown" });
    }
    setRows((rs) => (rs.some((r) => classifySecret(r.xpub) !== null) ? rs.map(withoutSecretKey) : rs));
  }

  /** Clears the texts after a save; the choices and cosigners stay for the next wallet. */
  function clearTexts() {
    setName("");
    setPasted("");
    setBalance("");
    setFingerprint("");
    setPath("");
  }

  return {
    fields: { name, custody, risk, pasted, detected, balance, fingerprint, path, threshold, rows },
    set: { setName, setCustody, setRisk, setBalance, setFingerprint, setPath, setThreshold, setRows },
    mode,
    secret,
    detecting,
    shownKind,
    onPaste,
    forgetSecrets,
    clearTexts,
  };
}

export type AddWalletForm = ReturnType<typeof useAddWalletForm>;
export type AddWalletFields = AddWalletForm["fields"];

/** Whether the fields hold enough to save (a secret pasted in never does, nor a text whose kind is not known yet). */
export function canSave(form: AddWalletForm): boolean {
  const { name, pasted, rows } = form.fields;
  const filledRows = rows.filter((r) => !blank(r.xpub));
  return !(
    form.secret !== null ||
    name === "" ||
    (form.mode === "multisig" &&
      (filledRows.length < 2 || filledRows.some((r) => blank(r.fingerprint) || blank(r.path)))) ||
    (form.mode === "key" && (pasted === "" || form.detecting))
  );
}

function saveMultisig(f: AddWalletFields): Promise<Wallet> {
  return addMultisigWallet({
    name: f.name,
    custodyType: f.custody,
    riskLevel: f.risk,
    network: NETWORK,
    thresholdM: f.threshold,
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

function saveSingle(mode: Mode, f: AddWalletFields): Promise<Wallet> {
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
  if (mode === "manual" && f.balance !== "") input.manual_balance_sats = Math.round(Number(f.balance) * 100_000_000);
  return addWallet(input);
}

/** Saves the wallet the fields describe: a multisig vault with its cosigners, or a single-source wallet. */
export function saveWallet(mode: Mode, fields: AddWalletFields): Promise<Wallet> {
  return mode === "multisig" ? saveMultisig(fields) : saveSingle(mode, fields);
}
