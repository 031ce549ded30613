import { useState, type FormEvent } from "react";
import { errorText } from "@/host/bridge";
import { useVaultStore } from "@/stores/vault";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";
import { ErrorLine } from "@/components/ErrorLine";
import { PasswordInput } from "@/components/PasswordInput";
import { toast } from "@/components/ui/toast-store";
import { credentialStoreNote, deviceWord, LOCK_LINE, usePlatform } from "@/lib/platform";
import { AuthScreen } from "./AuthScreen";
import { RememberCheckbox, sayNotRemembered } from "./RememberCheckbox";
import { RestoreBackupDialog } from "@/features/backup/RestoreBackupDialog";

export const WATCH_ONLY_LINE = "Pelto is watch-only. It never asks for a seed phrase or a private key.";

/** First run: creates the vault from a passphrase typed twice. */
export default function VaultSetupScreen() {
  const init = useVaultStore((s) => s.init);
  const keychainSupported = useVaultStore((s) => s.keychainSupported);
  const platform = usePlatform();
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [restoreOpen, setRestoreOpen] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (passphrase.length < 8) return setError("Use at least 8 characters.");
    if (passphrase !== confirmation) return setError("The two passphrases don't match.");
    setBusy(true);
    try {
      const notRemembered = await init(passphrase, remember && keychainSupported);
      toast({ title: "Vault created", variant: "success" });
      if (notRemembered) sayNotRemembered(notRemembered);
    } catch (e) {
      const message = errorText(e);
      setError(message);
      toast({ title: "Could not create vault", description: message, variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthScreen
      title="Create your vault"
      subtitle={`Your passphrase stays on this ${deviceWord(platform, "machine")}. Bitcoin Core, electrs, and an explorer you turn on send traffic off it.`}
      footer={
        <>
          <p>{WATCH_ONLY_LINE}</p>
          <p>If you forget this passphrase you lose your encrypted notes. Your bitcoin is never affected.</p>
          <p>{LOCK_LINE}</p>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={submit} noValidate>
        <div className="grid gap-2">
          <Label htmlFor="setup-passphrase">Passphrase</Label>
          <PasswordInput
            id="setup-passphrase"
            autoFocus
            autoComplete="new-password"
            placeholder="At least 8 characters"
            value={passphrase}
            onChange={(e) => setPassphrase(e.target.value)}
          />
        </div>
        <div className="grid gap-2">
          <Label htmlFor="setup-confirm">Confirm passphrase</Label>
          <PasswordInput
            id="setup-confirm"
            autoComplete="new-password"
            value={confirmation}
            onChange={(e) => setConfirmation(e.target.value)}
          />
        </div>
        <RememberCheckbox
          id="setup-remember"
          checked={remember && keychainSupported}
          disabled={!keychainSupported}
          onChange={setRemember}
        >
          {"Remember on this computer. Saves the passphrase in your OS keychain. " + credentialStoreNote(platform)}
        </RememberCheckbox>
        <ErrorLine message={error} reserved />
        <Button type="submit" className="w-full" disabled={busy}>
          {busy ? <Spinner /> : null}
          Create vault
        </Button>
      </form>
      <Button type="button" variant="link" className="mt-2 w-full" onClick={() => setRestoreOpen(true)}>
        Restore from an encrypted backup
      </Button>
      <RestoreBackupDialog open={restoreOpen} onOpenChange={setRestoreOpen} hasVault={false} />
    </AuthScreen>
  );
}
