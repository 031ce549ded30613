import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { useUiStore } from "@/stores/ui";
import { Button } from "@/components/ui/button";
import { ErrorLine } from "@/components/ErrorLine";
import { Spinner } from "@/components/ui/spinner";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { SecretWarned } from "@/components/SecretWarning";
import { toast } from "@/components/ui/toast-store";
import { isSecretRefusal } from "@/lib/secretScreen";
import { canSave, rowTexts, saveWallet, useAddWalletForm, type AddWalletForm } from "./addWalletForm";
import { CosignerFields } from "./CosignerFields";
import { ImportHelpDialog } from "./ImportHelp";
import { KeySourceFields } from "./KeySourceFields";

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

// How far the dialog grows as a key is typed in: the kind found (a line) and an extended key's origin (its
// label, fields and note). A short window opens the dialog with that room below it, so the key field lies
// still as they come; a long text's own lines come out of the room a dialog leaves below it anyway.
const KEY_LINES_REM = 8;

/** The add-wallet flow; mounted once by the shell and open while `addWalletOpen` is set. */
export function AddWalletDialog() {
  const open = useUiStore((s) => s.addWalletOpen);
  const setOpen = useUiStore((s) => s.setAddWalletOpen);
  const queryClient = useQueryClient();
  const form = useAddWalletForm();
  const [failure, setFailure] = useState<{ message: string; input: string } | null>(null);
  // Closed unsaved, the dialog keeps its texts for the next time it opens, but for a refused secret; the
  // error goes with it, as it holds the input it answered.
  const onOpenChange = (next: boolean) => {
    if (!next) {
      form.forgetSecrets();
      setFailure(null);
    }
    setOpen(next);
  };
  const [helpOpen, setHelpOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const { mode } = form;
  const { name, custody, risk, pasted, balance, fingerprint, path, threshold, rows } = form.fields;

  // An error answers the input it was given; any new input takes it away. It is read from the input as it
  // renders: an effect that cleared it on each change made a fast typist's keys go missing in the fields.
  const input = JSON.stringify([name, custody, risk, pasted, balance, fingerprint, path, threshold, rows.map(rowTexts)]);
  const error = failure?.input === input ? failure.message : null;

  async function save() {
    setFailure(null);
    setSaving(true);
    try {
      const wallet = await saveWallet(form);
      void queryClient.resetQueries({ queryKey: [QK.wallets] });
      void queryClient.resetQueries({ queryKey: [QK.portfolioSummary] });
      onOpenChange(false);
      form.reset();
      toast({ title: "Wallet saved", description: wallet.name, variant: "success" });
    } catch (e) {
      const text = errorText(e);
      if (isSecretRefusal(text)) form.refusedBySender();
      setFailure({ message: text, input });
      toast({ title: "Could not save wallet", description: text, variant: "destructive" });
    } finally {
      setSaving(false);
    }
  }

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent growsBy={KEY_LINES_REM}>
          <DialogHeader>
            <DialogTitle>Add a wallet</DialogTitle>
            <DialogDescription>
              Watch-only. Pelto never accepts private keys or seed phrases — only descriptors, xpubs, or addresses.
            </DialogDescription>
          </DialogHeader>
          <DialogBody>
            <div className="space-y-4">
              <WalletBasicsFields form={form} />
              {mode === "multisig" && (
                <CosignerFields
                  threshold={form.numbers.threshold}
                  rows={form.fields.rows}
                  setRows={form.set.setRows}
                />
              )}
              {mode === "manual" && <ManualBalanceField form={form} />}
              {mode === "key" && <KeySourceFields form={form} onHelp={() => setHelpOpen(true)} />}
              <ErrorLine message={error} />
            </div>
          </DialogBody>
          <DialogFooter>
            <Button variant="outline" onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button disabled={saving || !canSave(form)} onClick={save}>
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

/** The name, custody type and risk level every wallet has. */
function WalletBasicsFields({ form }: { form: AddWalletForm }) {
  const { name, custody, risk } = form.fields;
  return (
    <>
      <div className="space-y-1.5">
        <Label htmlFor="wallet-name">Name</Label>
        <SecretWarned kind={form.nameSecret}>
          <Input id="wallet-name" placeholder="e.g. Trezor Vault" value={name} onChange={(e) => form.set.setName(e.target.value)} />
        </SecretWarned>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <ChoiceSelect id="wallet-custody" label="Custody type" value={custody} options={CUSTODY_OPTIONS} onChange={form.set.setCustody} />
        <ChoiceSelect id="wallet-risk" label="Risk level" value={risk} options={RISK_OPTIONS} onChange={form.set.setRisk} />
      </div>
    </>
  );
}

/** A wallet kept elsewhere (an exchange, a fund) has no key: its balance is typed in. */
function ManualBalanceField({ form }: { form: AddWalletForm }) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor="wallet-balance">Balance (BTC)</Label>
      <NumberInput id="wallet-balance" field={form.numbers.balance} />
      <NumberLine id="wallet-balance" field={form.numbers.balance} />
    </div>
  );
}
