import { useState, type FormEvent } from "react";
import { errorText } from "@/host/bridge";
import { useVaultStore } from "@/stores/vault";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";
import { ErrorLine } from "@/components/ErrorLine";
import { PasswordInput } from "@/components/PasswordInput";
import { LOCK_LINE } from "@/lib/platform";
import { AuthScreen } from "./AuthScreen";
import { RememberCheckbox, sayNotRemembered } from "./RememberCheckbox";
import { WATCH_ONLY_LINE } from "./VaultSetupScreen";

/**
 * Shown whenever the vault is locked. Refusals are shown inline only, never as a toast; a passphrase that
 * opened the vault but could not be remembered is said once the vault is open.
 */
export default function UnlockScreen() {
  const unlock = useVaultStore((s) => s.unlock);
  const keychainSupported = useVaultStore((s) => s.keychainSupported);
  const [passphrase, setPassphrase] = useState("");
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || passphrase.length === 0) return;
    setError(null);
    setBusy(true);
    try {
      const notRemembered = await unlock(passphrase, remember && keychainSupported);
      if (notRemembered) sayNotRemembered(notRemembered);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthScreen
      title="Unlock Pelto"
      subtitle="Enter your vault passphrase."
      footer={
        <>
          <p>{WATCH_ONLY_LINE}</p>
          <p>{LOCK_LINE}</p>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={submit}>
        <div className="grid gap-2">
          <Label htmlFor="unlock-passphrase">Passphrase</Label>
          <PasswordInput
            id="unlock-passphrase"
            autoFocus
            autoComplete="current-password"
            value={passphrase}
            onChange={(e) => setPassphrase(e.target.value)}
          />
        </div>
        {keychainSupported ? (
          <RememberCheckbox id="unlock-remember" checked={remember} onChange={setRemember}>
            Remember on this computer
          </RememberCheckbox>
        ) : null}
        <ErrorLine message={error} reserved />
        <Button type="submit" className="w-full" disabled={busy || passphrase.length === 0}>
          {busy ? <Spinner /> : null}
          Unlock
        </Button>
      </form>
    </AuthScreen>
  );
}
