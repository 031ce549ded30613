import type { Dispatch, SetStateAction } from "react";
import { Plus, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import type { NumberField } from "@/lib/numbers";
import { selectWholeOnEntry } from "@/lib/fields";
import { SecretWarned } from "@/components/SecretWarning";
import { firstSecret } from "@/lib/secretScreen";
import { cosignerNetworkLine, cosignerRow, rowTexts, type CosignerRow } from "./addWalletForm";

interface Props {
  threshold: NumberField;
  rows: CosignerRow[];
  setRows: Dispatch<SetStateAction<CosignerRow[]>>;
}

/** The multisig step: the threshold and one row per cosigner, rows added and removed freely. */
export function CosignerFields({ threshold, rows, setRows }: Props) {
  const updateRow = (i: number, patch: Partial<CosignerRow>) =>
    setRows((rs) => rs.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  return (
    <div className="space-y-3">
      <div>
        <div className="flex items-center gap-2">
          <Label htmlFor="wallet-threshold">Threshold (M-of-N)</Label>
          <NumberInput id="wallet-threshold" className="w-16" field={threshold} />
          <span className="text-sm text-muted-foreground">of {rows.length} cosigners</span>
        </div>
        <NumberLine id="wallet-threshold" className="mt-1" field={threshold} />
      </div>
      <Label>Cosigners</Label>
      <p className="text-xs text-muted-foreground">
        Fingerprint + derivation path are required for every cosigner — without them Pelto can't build a PSBT
        any signer will accept, so it won't save this vault.
      </p>
      {rows.map((row, i) => (
        <CosignerRowFields
          key={i}
          index={i}
          row={row}
          onChange={(patch) => updateRow(i, patch)}
          onRemove={() => setRows((rs) => rs.filter((_, j) => j !== i))}
        />
      ))}
      <Button variant="outline" size="sm" onClick={() => setRows((rs) => [...rs, cosignerRow(rs.length + 1)])}>
        <Plus /> Add cosigner
      </Button>
    </div>
  );
}

interface RowProps {
  index: number;
  row: CosignerRow;
  onChange: (patch: Partial<CosignerRow>) => void;
  onRemove: () => void;
}

// The rows outlive the dialog and even a save (but for a row with a text refused as a secret, which goes as the
// dialog closes): a key, fingerprint or path kept there is selected whole as its field takes the focus, so the
// next vault's one typed or pasted in replaces it.
function CosignerRowFields({ index, row, onChange, onRemove }: RowProps) {
  const n = index + 1;
  const secret = firstSecret(rowTexts(row));
  // Named before Add, as the key field names it: Add stays disabled while the row holds such a key.
  const testNetwork = cosignerNetworkLine(row);
  return (
    <SecretWarned kind={secret} className="space-y-2 rounded-md border p-3" data-testid="cosigner-row">
      <div className="flex gap-2">
        <Input
          aria-label={`Cosigner ${n} label`}
          className="w-32"
          value={row.label}
          onChange={(e) => onChange({ label: e.target.value })}
        />
        <Input
          aria-label={`Cosigner ${n} xpub`}
          className="font-mono"
          placeholder="xpub / Zpub..."
          value={row.xpub}
          onChange={(e) => onChange({ xpub: e.target.value })}
          {...selectWholeOnEntry}
        />
        <Button variant="ghost" size="icon" aria-label={`Remove cosigner ${n}`} onClick={onRemove}>
          <X />
        </Button>
      </div>
      {/* One above the other: side by side, neither placeholder fits. */}
      <div className="grid gap-2">
        <Input
          aria-label={`Cosigner ${n} fingerprint`}
          className="font-mono"
          placeholder="Fingerprint (e.g. 73c5da0a)"
          value={row.fingerprint}
          onChange={(e) => onChange({ fingerprint: e.target.value })}
          {...selectWholeOnEntry}
        />
        <Input
          aria-label={`Cosigner ${n} derivation path`}
          className="font-mono"
          placeholder="Derivation path (e.g. 48'/0'/0'/2')"
          value={row.path}
          onChange={(e) => onChange({ path: e.target.value })}
          {...selectWholeOnEntry}
        />
      </div>
      {testNetwork && <p className="text-xs text-destructive">{testNetwork}</p>}
    </SecretWarned>
  );
}
