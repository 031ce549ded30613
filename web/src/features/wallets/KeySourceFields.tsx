import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Textarea } from "@/components/ui/textarea";
import { selectWholeOnEntry } from "@/lib/fields";
import { cn } from "@/lib/utils";
import { KEY_TYPES, oneLine, UNKNOWN_SOURCE_LINE, type AddWalletForm } from "./addWalletForm";
import { SecretWarned } from "@/components/SecretWarning";
import { firstSecret } from "@/lib/secretScreen";

/** The source step: the pasted descriptor, key or address, a warning for a secret, and the key's origin. */
export function KeySourceFields({ form, onHelp }: { form: AddWalletForm; onHelp: () => void }) {
  const { pasted } = form.fields;
  const secret = form.secret;
  return (
    <div className="space-y-1.5">
      <Label htmlFor="wallet-source">Descriptor, xpub/ypub/zpub, or address</Label>
      {/* As many lines as the text needs (up to ten), so a long multisig descriptor can be read whole. The
          dialog keeps its text when it closes unsaved (but for a secret, which it forgets): whatever is typed next
          replaces it. */}
      <SecretWarned kind={secret}>
        <Textarea
          id="wallet-source"
          rows={Math.min(10, Math.max(2, Math.ceil(pasted.length / 60)))}
          spellCheck={false}
          autoComplete="off"
          className="resize-none break-all font-mono text-xs"
          placeholder="zpub6... / bc1q... / wpkh([fp/84'/0'/0']xpub.../0/*)"
          value={pasted}
          onChange={(e) => form.onPaste(oneLine(e.target.value))}
          {...selectWholeOnEntry}
        />
      </SecretWarned>
      {/* The kind shown while a text's own is on its way is the last one found, marked busy. The line keeps
          its room while the field is empty, and under a secret's warning, which lies over it. */}
      {secret || pasted === "" ? (
        <p className="min-h-4" />
      ) : form.testNetwork ? (
        <p className="text-xs text-destructive">{form.testNetwork}</p>
      ) : (
        <p
          className={cn("text-xs", form.shownKind === "unknown" ? "text-destructive" : "text-muted-foreground")}
          aria-busy={form.detecting || undefined}
        >
          {form.shownKind === "unknown" ? UNKNOWN_SOURCE_LINE : `Detected: ${form.shownKind}`}
        </p>
      )}
      <Button variant="link" size="sm" className="h-auto px-0" onClick={onHelp}>
        Where do I find this?
      </Button>
      {KEY_TYPES.has(form.shownKind) && <KeyOriginFields form={form} />}
    </div>
  );
}

/** The extended key's master fingerprint and derivation path, both optional, kept with the key. */
function KeyOriginFields({ form }: { form: AddWalletForm }) {
  return (
    <div className="space-y-1.5">
      <Label>Master fingerprint &amp; derivation path (optional)</Label>
      <SecretWarned kind={firstSecret([form.fields.fingerprint, form.fields.path])} className="flex gap-2">
        <Input
          aria-label="Master fingerprint"
          className="font-mono"
          placeholder="73c5da0a"
          value={form.fields.fingerprint}
          onChange={(e) => form.set.setFingerprint(e.target.value)}
          {...selectWholeOnEntry}
        />
        <Input
          aria-label="Derivation path"
          className="font-mono"
          placeholder="84'/0'/0'"
          value={form.fields.path}
          onChange={(e) => form.set.setPath(e.target.value)}
          {...selectWholeOnEntry}
        />
      </SecretWarned>
      <p className="text-xs text-muted-foreground">
        Needed later to build a spendable PSBT — Pelto never guesses these. Leave blank if you only want
        to track balances.
      </p>
    </div>
  );
}
