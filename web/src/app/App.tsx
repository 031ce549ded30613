import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { errorText } from "@/host/bridge";
import { runDailyHealthSnapshot } from "@/features/scores/api";
import { useVaultStore } from "@/stores/vault";
import { usePrefsStore } from "@/stores/prefs";
import { useVaultSession } from "@/features/vault/useVaultSession";
import { AppShell } from "@/app/AppShell";
import { ErrorLine } from "@/components/ErrorLine";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import VaultSetupScreen from "@/features/vault/VaultSetupScreen";
import UnlockScreen from "@/features/vault/UnlockScreen";

// The remembered passphrase is tried at most once per page load, even if the vault locks again later.
let keychainTried = false;

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex h-full items-center justify-center bg-background">{children}</div>;
}

/** The root: the vault status decides between set-up, unlock and the shell. */
export function App() {
  const queryClient = useQueryClient();
  const loading = useVaultStore((s) => s.loading);
  const initialized = useVaultStore((s) => s.initialized);
  const unlocked = useVaultStore((s) => s.unlocked);
  const keychainRemembered = useVaultStore((s) => s.keychainRemembered);
  const [statusError, setStatusError] = useState<string | null>(null);
  const [keychainTrying, setKeychainTrying] = useState(false);
  const mounted = useRef(true);

  const readStatus = () => {
    setStatusError(null);
    useVaultStore
      .getState()
      .refresh()
      .catch((e) => mounted.current && setStatusError(errorText(e)));
  };

  useEffect(() => {
    mounted.current = true;
    readStatus();
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (loading || !initialized || unlocked || !keychainRemembered || keychainTried) return;
    keychainTried = true;
    setKeychainTrying(true);
    useVaultStore
      .getState()
      .tryKeychainUnlock()
      .catch(() => false)
      .finally(() => mounted.current && setKeychainTrying(false));
  }, [loading, initialized, unlocked, keychainRemembered]);

  useEffect(() => {
    if (!unlocked) {
      queryClient.clear();
      return;
    }
    void usePrefsStore.getState().load().catch(() => undefined);
    void runDailyHealthSnapshot().catch(() => undefined);
  }, [unlocked, queryClient]);

  useVaultSession(unlocked);

  if (loading) {
    return (
      <Centered>
        {statusError ? (
          <div className="flex max-w-sm flex-col items-center gap-3 text-center">
            <ErrorLine message={statusError} />
            <Button variant="outline" onClick={readStatus}>
              Try again
            </Button>
          </div>
        ) : (
          <Spinner className="h-8 w-8 text-muted-foreground" label="Loading" />
        )}
      </Centered>
    );
  }
  if (!initialized) return <VaultSetupScreen />;
  if (!unlocked) {
    if (keychainTrying) {
      return (
        <Centered>
          <Spinner className="h-8 w-8 text-muted-foreground" label="Unlocking" />
        </Centered>
      );
    }
    return <UnlockScreen />;
  }
  return <AppShell />;
}
