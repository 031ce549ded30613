import { useState, type FormEvent } from "react";
import { errorText } from "@/host/bridge";
import { useVaultStore } from "@/stores/vault";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";
import { ErrorLine } from "@/components/ErrorLine";
import { LOCK_LINE } from "@/lib/platform";
import { AuthScreen } from "./AuthScreen";

// A plain unlock screen: one passphrase field.
export default function UnlockScreen() {
  const unlock = useVaultStore((s) => s.unlock);
  const [passphrase, setPassphrase] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setBusy(true);
    try {
      await unlock(passphrase, false);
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
          <p>Pelto is watch-only. It never asks for a seed phrase or a private key.</p>
          <p>{LOCK_LINE}</p>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={submit}>
        <div className="grid gap-2">
          <Label htmlFor="unlock-passphrase">Passphrase</Label>
          <Input
            id="unlock-passphrase"
            type="password"
            autoFocus
            autoComplete="current-password"
            value={passphrase}
            onChange={(e) => setPassphrase(e.target.value)}
          />
        </div>
        <ErrorLine message={error} />
        <Button type="submit" className="w-full" disabled={busy || passphrase.length === 0}>
          {busy ? <Spinner /> : null}
          Unlock
        </Button>
      </form>
    </AuthScreen>
  );
}
