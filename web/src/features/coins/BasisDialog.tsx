import { useState } from "react";
import { flushSync } from "react-dom";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { DateInput, useDateField } from "@/components/DateInput";
import { ErrorLine } from "@/components/ErrorLine";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { SecretWarned } from "@/components/SecretWarning";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { toast } from "@/components/ui/toast-store";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { useSecretFields } from "@/hooks/useSecretFields";
import { classifyNote } from "@/lib/secretScreen";
import { errorText } from "@/host/bridge";
import { FIAT_AMOUNT, numberField } from "@/lib/numbers";
import { deviceWord, usePlatform } from "@/lib/platform";
import { invalidateAll } from "@/lib/queryClient";
import { usePrefsStore } from "@/stores/prefs";
import { setUtxoBasis, type Utxo } from "./api";
import { overLimit } from "@/lib/textLimit";
import { BASIS_NOTE_LIMIT, outpointText, trimmedOrNull } from "./coinText";

/** Records or clears one coin's cost basis. Mounted afresh for each coin, so its inputs start from the coin. */
export function BasisDialog({ coin, onClose }: { coin: Utxo; onClose: () => void }) {
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const fmt = useFormatAmount();
  const device = deviceWord(usePlatform(), "machine");
  const queryClient = useQueryClient();
  const [costText, setCostText] = useState(coin.acquisition_cost_fiat === null ? "" : String(coin.acquisition_cost_fiat));
  const date = useDateField(coin.acquisition_date ?? "");
  // A cost goes with a date: left empty, it is needed once the date is whole (a date typed in part is refused
  // by its own field as the form is saved).
  const cost = numberField(costText, setCostText, FIAT_AMOUNT, date.value === "" ? null : "Enter the cost with the date");
  const [note, setNote] = useState(coin.acquisition_note ?? "");
  const screen = useSecretFields({ note }, classifyNote);
  const { secret } = screen;
  // A secret is called what it is before the note is said to be too long, as the back end answers.
  const noteTooLong = secret === null ? overLimit(note, BASIS_NOTE_LIMIT) : null;
  // The dialog goes at once, with the field that may hold the focus, and the page keeps hold of a focused
  // field removed that way until the focus next moves: a refused note is emptied there first.
  const close = () => {
    if (screen.forget().note !== undefined) flushSync(() => setNote(""));
    onClose();
  };
  const [problem, setProblem] = useState<string | null>(null);

  const save = useMutation({
    mutationFn: async (clear: boolean) =>
      setUtxoBasis(coin.id, clear ? null : cost.value, clear ? null : trimmedOrNull(date.value), trimmedOrNull(note)),
    onSuccess: (_, clear) => {
      invalidateAll(queryClient, [QK.utxos, QK.taxReadiness]);
      toast({ title: clear ? "Cost basis cleared" : "Cost basis saved", variant: "success" });
      onClose();
    },
    onError: (e) => {
      const text = errorText(e);
      setProblem(text);
      toast({ title: "Couldn't save cost basis", description: text, variant: "destructive" });
    },
  });

  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Cost basis</DialogTitle>
          <DialogDescription>
            <span className="font-mono">{outpointText(coin)}</span> · {fmt(coin.amount_sats)}. What you paid for this coin and
            when you got it. Both are needed. Stored only on this {device}.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <div className="space-y-3">
            <div className="space-y-1.5">
              <Label htmlFor="basis-cost">Cost ({fiatCurrency})</Label>
              <NumberInput id="basis-cost" placeholder="e.g. 1250.00" field={cost} />
              <NumberLine id="basis-cost" field={cost} />
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="basis-date">Date acquired</Label>
              <DateInput id="basis-date" {...date.field} />
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="basis-note">Note (optional)</Label>
              <SecretWarned kind={secret}>
                <Input
                  id="basis-note"
                  placeholder="e.g. bought on exchange, mined, gift"
                  value={note}
                  onChange={(e) => setNote(e.target.value)}
                  aria-invalid={noteTooLong !== null || undefined}
                  aria-describedby={noteTooLong ? "basis-note-too-long" : undefined}
                />
              </SecretWarned>
              <ErrorLine id="basis-note-too-long" reserved message={noteTooLong} />
            </div>
            {/* Its room kept too: the line comes as Save is pressed, and must not move Save from under the pointer. */}
            <ErrorLine reserved message={problem} />
          </div>
        </DialogBody>
        <DialogFooter>
          <Button
            variant="ghost"
            // Clearing sends the note as it stands too.
            disabled={save.isPending || secret !== null || noteTooLong !== null}
            onClick={() => save.mutate(true)}
          >
            Clear basis
          </Button>
          <Button
            disabled={save.isPending || secret !== null || noteTooLong !== null || cost.line !== null}
            // A date typed in part would go as no date, which the back end refuses as a missing one.
            onClick={() => date.whole() && save.mutate(false)}
          >
            Save
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
