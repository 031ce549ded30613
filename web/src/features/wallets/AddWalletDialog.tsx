import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Plus, X } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { addMultisigWallet, addWallet, detectSourceType, type NewWallet, type Wallet } from "./api";
import { errorText } from "@/host/bridge";
import { useUiStore } from "@/stores/ui";
import { Button } from "@/components/ui/button";
import { ErrorLine } from "@/components/ErrorLine";
import { Spinner } from "@/components/ui/spinner";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Textarea } from "@/components/ui/textarea";
import { Label } from "@/components/ui/label";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { toast } from "@/components/ui/toast-store";
import { classifySecret, SECRET_WARNINGS } from "./classifySecret";
import { ImportHelpDialog } from "./ImportHelp";

export const CUSTODY_OPTIONS: [string, string][] = [
  ["cold_storage", "Cold storage"],
  ["multisig_vault", "Multisig vault"],
  ["hot_wallet", "Hot wallet"],
  ["lightning", "Lightning"],
  ["mining", "Mining"],
  ["exchange", "Exchange (watch-only)"],
  ["etf", "ETF (manual)"],
  ["retirement", "Retirement account (manual)"],
  ["other", "Other"],
];
export const RISK_OPTIONS: [string, string][] = [
  ["low", "Low risk"],
  ["medium", "Medium risk"],
  ["high", "High risk"],
];
const MANUAL_TYPES = new Set(["exchange", "etf", "retirement"]);
const KEY_TYPES = new Set(["xpub", "ypub", "zpub"]);

type Mode = "manual" | "multisig" | "key";
interface CosignerRow {
  label: string;
  xpub: string;
  fingerprint: string;
  path: string;
}

function modeOf(custody: string): Mode {
  if (MANUAL_TYPES.has(custody)) return "manual";
  if (custody === "multisig_vault") return "multisig";
  return "key";
}

const blank = (s: string) => s.trim() === "";
const initialRows = (): CosignerRow[] =>
  [1, 2, 3].map((n) => ({ label: `Cosigner ${n}`, xpub: "", fingerprint: "", path: "" }));

/** The add-wallet flow; mounted once by the shell and open while `addWalletOpen` is set. */
export function AddWalletDialog() {
  const open = useUiStore((s) => s.addWalletOpen);
  const onOpenChange = useUiStore((s) => s.setAddWalletOpen);
  const queryClient = useQueryClient();
  const [name, setName] = useState("");
  const [custody, setCustody] = useState("cold_storage");
  const [risk, setRisk] = useState("medium");
  const network = "bitcoin";
  const [pasted, setPasted] = useState("");
  const [detected, setDetected] = useState("unknown");
  const [balance, setBalance] = useState("");
  const [fingerprint, setFingerprint] = useState("");
  const [path, setPath] = useState("");
  const [threshold, setThreshold] = useState(2);
  const [rows, setRows] = useState<CosignerRow[]>(initialRows);
  const [error, setError] = useState<string | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const [saving, setSaving] = useState(false);

  const mode = modeOf(custody);
  const secret = classifySecret(pasted);
  const filledRows = rows.filter((r) => !blank(r.xpub));

  // The field wraps, but what it holds is one line, as a pasted key or descriptor is: line breaks at the ends
  // go, line breaks inside become spaces (so a seed phrase pasted in lines is still recognised).
  const oneLine = (text: string) => text.replace(/^[\r\n]+|[\r\n]+$/g, "").replace(/[\r\n]+/g, " ");

  function onPaste(text: string) {
    setPasted(text);
    if (classifySecret(text)) {
      setDetected("unknown");
      return;
    }
    if (text.trim().length > 3) {
      detectSourceType(text).then(setDetected, () => undefined);
    } else {
      setDetected("unknown");
    }
  }

  const updateRow = (i: number, patch: Partial<CosignerRow>) =>
    setRows((rs) => rs.map((r, j) => (j === i ? { ...r, ...patch } : r)));

  const disabled =
    saving ||
    secret !== null ||
    name === "" ||
    (mode === "multisig" &&
      (filledRows.length < 2 || filledRows.some((r) => blank(r.fingerprint) || blank(r.path)))) ||
    (mode === "key" && pasted === "");

  async function save() {
    setError(null);
    setSaving(true);
    try {
      let wallet: Wallet;
      if (mode === "multisig") {
        wallet = await addMultisigWallet({
          name,
          custodyType: custody,
          riskLevel: risk,
          network,
          thresholdM: threshold,
          cosigners: filledRows.map((r) => ({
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
      } else {
        const input: NewWallet = {
          name,
          custody_type: custody,
          risk_level: risk,
          source_type: mode === "manual" ? "manual" : detected,
          network,
        };
        if (mode === "key" && (detected === "descriptor" || detected === "address")) input.descriptor = pasted;
        if (mode === "key" && KEY_TYPES.has(detected)) {
          input.xpub = pasted;
          if (!blank(fingerprint)) input.master_fingerprint = fingerprint.trim();
          if (!blank(path)) input.derivation_path = path.trim();
        }
        if (mode === "manual" && balance !== "") input.manual_balance_sats = Math.round(Number(balance) * 100_000_000);
        wallet = await addWallet(input);
      }
      void queryClient.resetQueries({ queryKey: [QK.wallets] });
      void queryClient.resetQueries({ queryKey: [QK.portfolioSummary] });
      onOpenChange(false);
      setName("");
      setPasted("");
      setBalance("");
      setFingerprint("");
      setPath("");
      toast({ title: "Wallet saved", description: wallet.name, variant: "success" });
    } catch (e) {
      const text = errorText(e);
      setError(text);
      toast({ title: "Could not save wallet", description: text, variant: "destructive" });
    } finally {
      setSaving(false);
    }
  }

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent className="max-h-[90vh] overflow-y-auto">
          <DialogHeader>
            <DialogTitle>Add a wallet</DialogTitle>
            <DialogDescription>
              Watch-only. Pelto never accepts private keys or seed phrases — only descriptors, xpubs, or addresses.
            </DialogDescription>
          </DialogHeader>
          <div className="space-y-4">
            <div className="space-y-1.5">
              <Label htmlFor="wallet-name">Name</Label>
              <Input id="wallet-name" placeholder="e.g. Trezor Vault" value={name} onChange={(e) => setName(e.target.value)} />
            </div>
            <div className="grid grid-cols-2 gap-3">
              <ChoiceSelect id="wallet-custody" label="Custody type" value={custody} options={CUSTODY_OPTIONS} onChange={setCustody} />
              <ChoiceSelect id="wallet-risk" label="Risk level" value={risk} options={RISK_OPTIONS} onChange={setRisk} />
            </div>

            {mode === "multisig" && (
              <div className="space-y-3">
                <div className="flex items-center gap-2">
                  <Label htmlFor="wallet-threshold">Threshold (M-of-N)</Label>
                  <Input
                    id="wallet-threshold"
                    type="number"
                    className="w-16"
                    min={1}
                    max={rows.length}
                    value={threshold}
                    onChange={(e) => setThreshold(Number(e.target.value))}
                  />
                  <span className="text-sm text-muted-foreground">of {rows.length} cosigners</span>
                </div>
                <Label>Cosigners</Label>
                <p className="text-xs text-muted-foreground">
                  Fingerprint + derivation path are required for every cosigner — without them Pelto can't build a PSBT
                  any signer will accept, so it won't save this vault.
                </p>
                {rows.map((row, i) => (
                  <div key={i} className="space-y-2 rounded-md border p-3" data-testid="cosigner-row">
                    <div className="flex gap-2">
                      <Input
                        aria-label={`Cosigner ${i + 1} label`}
                        className="w-32"
                        value={row.label}
                        onChange={(e) => updateRow(i, { label: e.target.value })}
                      />
                      <Input
                        aria-label={`Cosigner ${i + 1} xpub`}
                        className="font-mono"
                        placeholder="xpub / Zpub..."
                        value={row.xpub}
                        onChange={(e) => updateRow(i, { xpub: e.target.value })}
                      />
                      <Button
                        variant="ghost"
                        size="icon"
                        aria-label={`Remove cosigner ${i + 1}`}
                        onClick={() => setRows((rs) => rs.filter((_, j) => j !== i))}
                      >
                        <X />
                      </Button>
                    </div>
                    {/* One above the other: side by side, neither placeholder fits. */}
                    <div className="grid gap-2">
                      <Input
                        aria-label={`Cosigner ${i + 1} fingerprint`}
                        className="font-mono"
                        placeholder="Fingerprint (e.g. 73c5da0a)"
                        value={row.fingerprint}
                        onChange={(e) => updateRow(i, { fingerprint: e.target.value })}
                      />
                      <Input
                        aria-label={`Cosigner ${i + 1} derivation path`}
                        className="font-mono"
                        placeholder="Derivation path (e.g. 48'/0'/0'/2')"
                        value={row.path}
                        onChange={(e) => updateRow(i, { path: e.target.value })}
                      />
                    </div>
                  </div>
                ))}
                <Button
                  variant="outline"
                  size="sm"
                  onClick={() =>
                    setRows((rs) => [...rs, { label: `Cosigner ${rs.length + 1}`, xpub: "", fingerprint: "", path: "" }])
                  }
                >
                  <Plus /> Add cosigner
                </Button>
              </div>
            )}

            {mode === "manual" && (
              <div className="space-y-1.5">
                <Label htmlFor="wallet-balance">Balance (BTC)</Label>
                <Input
                  id="wallet-balance"
                  type="number"
                  step="0.00000001"
                  placeholder="0.00000000"
                  value={balance}
                  onChange={(e) => setBalance(e.target.value)}
                />
              </div>
            )}

            {mode === "key" && (
              <div className="space-y-1.5">
                <Label htmlFor="wallet-source">Descriptor, xpub/ypub/zpub, or address</Label>
                {/* As many lines as the text needs (up to ten), so a long multisig descriptor can be read whole. */}
                <Textarea
                  id="wallet-source"
                  rows={Math.min(10, Math.max(2, Math.ceil(pasted.length / 60)))}
                  spellCheck={false}
                  autoComplete="off"
                  className="resize-none break-all font-mono text-xs"
                  placeholder="zpub6... / bc1q... / wpkh([fp/84'/0'/0']xpub.../0/*)"
                  value={pasted}
                  onChange={(e) => onPaste(oneLine(e.target.value))}
                />
                {secret ? (
                  <div role="alert" className="rounded-md border border-destructive/50 p-3 text-sm text-destructive">
                    {SECRET_WARNINGS[secret]}
                  </div>
                ) : (
                  pasted !== "" && <p className="text-xs text-muted-foreground">Detected: {detected}</p>
                )}
                <Button variant="link" size="sm" className="h-auto px-0" onClick={() => setHelpOpen(true)}>
                  Where do I find this?
                </Button>
                {KEY_TYPES.has(detected) && (
                  <div className="space-y-1.5">
                    <Label>Master fingerprint &amp; derivation path (optional)</Label>
                    <div className="flex gap-2">
                      <Input
                        aria-label="Master fingerprint"
                        className="font-mono"
                        placeholder="73c5da0a"
                        value={fingerprint}
                        onChange={(e) => setFingerprint(e.target.value)}
                      />
                      <Input
                        aria-label="Derivation path"
                        className="font-mono"
                        placeholder="84'/0'/0'"
                        value={path}
                        onChange={(e) => setPath(e.target.value)}
                      />
                    </div>
                    <p className="text-xs text-muted-foreground">
                      Needed later to build a spendable PSBT — Pelto never guesses these. Leave blank if you only want
                      to track balances.
                    </p>
                  </div>
                )}
              </div>
            )}

            <ErrorLine message={error} />
          </div>
          <DialogFooter>
            <Button variant="outline" onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button disabled={disabled} onClick={save}>
              {saving ? <Spinner /> : null}
              Add wallet
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ImportHelpDialog open={helpOpen} onOpenChange={setHelpOpen} />
    </>
  );
}
