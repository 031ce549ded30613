import { useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Lock } from "lucide-react";
import { appVersion, errorText } from "@/host/bridge";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { PasswordInput } from "@/components/PasswordInput";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { getAutoLock, setAutoLock, setKeychainHelper, type AutoLockSettings } from "@/features/vault/api";
import { tryFocus } from "@/lib/focus";
import { credentialStoreNote, usePlatform } from "@/lib/platform";
import { useVaultStore } from "@/stores/vault";
import { Help, SettingsCard } from "./SettingsCard";
import { SETTINGS_KEYS } from "./settingsKeys";
import { autoLockLabel, keychainMissingText, lockLineFor } from "./settingsText";

/** The switch that keeps the passphrase in the desktop keyring while the vault is unlocked. */
function KeychainHelper() {
  const platform = usePlatform();
  const remembered = useVaultStore((s) => s.keychainRemembered);
  const supported = useVaultStore((s) => s.keychainSupported);
  const [asking, setAsking] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const switchRef = useRef<HTMLButtonElement>(null);
  const askingRow = useRef<HTMLDivElement>(null);
  // The passphrase row closes emptied, and the switch shows what is so: on once remembered, off when turning
  // on failed. The focus, when it was in the row, goes back to the switch.
  const stopAsking = () => {
    if (askingRow.current?.contains(document.activeElement)) tryFocus(switchRef.current);
    setAsking(false);
    setPassphrase("");
  };
  const keychain = useMutation({
    mutationFn: ({ enabled, passphrase }: { enabled: boolean; passphrase?: string }) =>
      setKeychainHelper(enabled, passphrase),
    onSuccess: async (_answer, { enabled }) => {
      stopAsking();
      await useVaultStore.getState().refresh().catch(() => undefined);
      toast({ title: enabled ? "Keychain helper on" : "Keychain helper off", variant: "success" });
    },
    onError: (e) => {
      stopAsking();
      toast({ title: "Couldn't change the keychain helper", description: errorText(e), variant: "destructive" });
      // A switch-off whose removal failed has turned the helper off all the same: the switch shows what is so.
      void useVaultStore.getState().refresh().catch(() => undefined);
    },
  });

  return (
    <div className="space-y-2">
      <div className="flex items-center gap-3">
        <Switch
          ref={switchRef}
          id="keychain-helper"
          checked={remembered || asking}
          disabled={!supported || keychain.isPending}
          aria-describedby={supported ? undefined : "keychain-missing"}
          onCheckedChange={(on) => {
            if (on) setAsking(true);
            else if (asking) stopAsking();
            else keychain.mutate({ enabled: false });
          }}
        />
        <Label htmlFor="keychain-helper">Remember helper in the OS keychain</Label>
      </div>
      {supported ? null : (
        <p id="keychain-missing" className="text-xs text-warning">
          {keychainMissingText(platform)}
        </p>
      )}
      {asking && !remembered ? (
        <div ref={askingRow} className="flex max-w-lg gap-2">
          <div className="flex-1">
            <PasswordInput
              placeholder="Vault passphrase"
              autoComplete="off"
              aria-label="Vault passphrase"
              value={passphrase}
              onChange={(e) => setPassphrase(e.target.value)}
            />
          </div>
          <Button
            className="h-10"
            disabled={passphrase === "" || keychain.isPending}
            onClick={() => keychain.mutate({ enabled: true, passphrase })}
          >
            Turn on
          </Button>
          <Button variant="outline" className="h-10" onClick={stopAsking}>
            Cancel
          </Button>
        </div>
      ) : null}
      <Help>
        Off by default. The vault passphrase alone unlocks Pelto. If you turn this on, the passphrase is saved in your
        operating system's keychain so Pelto can open without asking after a restart. It is kept only while Pelto is
        unlocked: any lock, by you or by the timer, removes it from the keychain and turns this off.{" "}
        {credentialStoreNote(platform)}
      </Help>
    </div>
  );
}

/** The auto-lock select, shown once the current setting has loaded. */
function AutoLock({ setting }: { setting: AutoLockSettings }) {
  const queryClient = useQueryClient();
  const changeAutoLock = useMutation({
    mutationFn: setAutoLock,
    onSuccess: (answer, minutes) => {
      queryClient.setQueryData(SETTINGS_KEYS.autoLock, answer);
      toast({
        title: minutes === 0 ? "Auto-lock off" : `Locks after ${minutes} min without use`,
        variant: "success",
      });
    },
    onError: (e) => toast({ title: "Couldn't change auto-lock", description: errorText(e), variant: "destructive" }),
  });
  return (
    <div className="space-y-2">
      <ChoiceSelect
        id="auto-lock"
        label="Lock automatically after"
        ariaLabel="Auto-lock"
        value={String(setting.minutes)}
        options={setting.choices.map((minutes) => [String(minutes), autoLockLabel(minutes, setting.default_minutes)] as const)}
        onChange={(value) => changeAutoLock.mutate(Number(value))}
        className="w-56"
      />
      <Help>
        Counts time without a click, key press or touch in Pelto, including while it is minimised.
        {setting.minutes === 0 ? " With auto-lock off, Pelto stays unlocked until you lock it or quit." : ""}
      </Help>
    </div>
  );
}

/** What the passphrase protects, the keychain helper, auto-lock and locking now. */
export function VaultCard() {
  const lock = useVaultStore((s) => s.lock);
  const autoLock = useQuery({ queryKey: SETTINGS_KEYS.autoLock, queryFn: getAutoLock });
  const version = useQuery({ queryKey: SETTINGS_KEYS.appVersion, queryFn: appVersion });

  return (
    <SettingsCard title="Vault" description="What the passphrase protects, and what it does not.">
      <p className="text-sm">
        Pelto is watch-only. It never stores a seed phrase or a private key. The vault passphrase protects these
        secrets: RPC passwords, the explorer API token, your inheritance letter and notes, and recovery contact notes.
      </p>
      <p className="text-sm text-muted-foreground">
        It does not encrypt every row. Descriptors, extended public keys, addresses, balances, coins, labels, cost basis
        and contact names are stored in the database file unencrypted, so they are readable by anyone who has that file
        while the disk is unlocked. Turn on full-disk encryption in your operating system.
      </p>
      <KeychainHelper />
      {autoLock.data ? <AutoLock setting={autoLock.data} /> : null}
      <div className="flex items-end justify-between gap-4 border-t pt-4">
        <div className="min-w-0 flex-1 space-y-1">
          <Button variant="outline" onClick={() => void lock().catch(() => undefined)}>
            <Lock aria-hidden />
            Lock vault now
          </Button>
          {autoLock.data ? <Help>{lockLineFor(autoLock.data.minutes)}</Help> : null}
        </div>
        <span className="shrink-0 text-xs text-muted-foreground tabular-nums">Pelto {version.data ?? ""}</span>
      </div>
    </SettingsCard>
  );
}
