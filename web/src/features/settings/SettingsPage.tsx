import { useEffect, useState, type ReactNode } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Database, Download, Heart, KeyRound, Lock, ShieldAlert, Trash2, Upload } from "lucide-react";
import { appVersion, errorText } from "@/host/bridge";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { PasswordInput } from "@/components/PasswordInput";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { EraseAllDataDialog } from "@/features/backup/EraseAllDataDialog";
import { RestoreBackupDialog } from "@/features/backup/RestoreBackupDialog";
import { exportEncryptedBackup, listBackups, runLocalBackup } from "@/features/backup/api";
import { getAutoLock, setAutoLock, setKeychainHelper } from "@/features/vault/api";
import { parseSats, timeAgo } from "@/lib/format";
import { credentialStoreNote, deviceWord, LOCK_LINE, usePlatform } from "@/lib/platform";
import { AUTO_CHECK_CHOICES, usePrefsStore } from "@/stores/prefs";
import { useVaultStore } from "@/stores/vault";
import { getPreference, openProjectLink, setPreference } from "./api";
import type { ProjectLink } from "./commands";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { ExplorerCard } from "./ExplorerCard";
import { SettingsCard } from "./SettingsCard";
import {
  autoCheckLabel,
  autoLockLabel,
  backupSizeText,
  CUSTOM_CHOICE,
  FIAT_CURRENCIES,
  fileNameOf,
  isReceiveChoice,
  parsePrice,
  PROJECT_PAGES,
  RECEIVE_CHECK_CHOICES,
  receiveChoiceLabel,
  receiveSavedToast,
} from "./settingsText";

const SETTINGS_KEYS = {
  backups: [QK.backups] as const,
  autoLock: ["auto-lock"] as const,
  appVersion: ["app-version"] as const,
  dailySnapshot: ["pref", "health_snapshot_daily"] as const,
};

function Help({ children }: { children: ReactNode }) {
  return <p className="text-xs text-muted-foreground">{children}</p>;
}

function ReceivingCard() {
  const unit = usePrefsStore((s) => s.displayUnit);
  const stored = usePrefsStore((s) => s.receiveCheckSats);
  const autoCheck = usePrefsStore((s) => s.autoCheckMinutes);
  const [custom, setCustom] = useState(!isReceiveChoice(stored));
  const [customText, setCustomText] = useState(isReceiveChoice(stored) ? "" : stored.toLocaleString("en-US"));

  // The stored value may arrive after the page: a value outside the list opens the custom field with it.
  useEffect(() => {
    if (!isReceiveChoice(stored)) {
      setCustom(true);
      setCustomText(stored.toLocaleString("en-US"));
    }
  }, [stored]);

  const save = async (sats: number) => {
    try {
      await usePrefsStore.getState().setReceiveCheckSats(sats);
      toast({ title: receiveSavedToast(sats, unit), variant: "success" });
    } catch (e) {
      toast({ title: "Couldn't save", description: errorText(e), variant: "destructive" });
    }
  };
  const parsed = parseSats(customText);

  return (
    <SettingsCard title="Receiving" description="How careful Receive is, and how often Pelto looks for payments.">
      <div className="grid gap-6 md:grid-cols-2">
        <div className="space-y-2">
          <ChoiceSelect
            id="receive-check"
            label="Check on the device first from"
            value={custom ? CUSTOM_CHOICE : String(stored)}
            options={[
              ...RECEIVE_CHECK_CHOICES.map((sats) => [String(sats), receiveChoiceLabel(sats, unit)] as const),
              [CUSTOM_CHOICE, "Custom amount…"],
            ]}
            onChange={(value) => {
              if (value === CUSTOM_CHOICE) {
                setCustom(true);
                return;
              }
              setCustom(false);
              void save(Number(value));
            }}
          />
          {custom ? (
            <div className="flex gap-2">
              <Input
                inputMode="numeric"
                placeholder="sats"
                aria-label="Custom amount in sats"
                aria-invalid={customText !== "" && parsed === null}
                value={customText}
                onChange={(e) => setCustomText(e.target.value)}
              />
              <Button size="sm" className="h-10" disabled={parsed === null} onClick={() => parsed !== null && save(parsed)}>
                Save
              </Button>
            </div>
          ) : null}
          <Help>
            For a payment of this much or more, Receive covers the QR code until you've compared the address with the one
            your hardware wallet shows. It's the one thing a screen can't prove by itself.
          </Help>
        </div>
        <div className="space-y-2">
          <ChoiceSelect
            id="auto-check"
            label="Check for payments while Pelto is open"
            value={String(autoCheck)}
            options={AUTO_CHECK_CHOICES.map((minutes) => [String(minutes), autoCheckLabel(minutes)] as const)}
            onChange={(value) => void usePrefsStore.getState().setAutoCheckMinutes(Number(value)).catch(() => undefined)}
          />
          <Help>
            Syncs your wallets and checks saved addresses, then shows any alerts. It runs only while Pelto is open and
            unlocked, and doesn't keep it from auto-locking. Through someone else's Electrum server, each check tells that
            server about your addresses again.
          </Help>
        </div>
      </div>
    </SettingsCard>
  );
}

function DisplayCard() {
  const unit = usePrefsStore((s) => s.displayUnit);
  const currency = usePrefsStore((s) => s.fiatCurrency);
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const [priceText, setPriceText] = useState(price === undefined ? "" : String(price));
  useEffect(() => setPriceText(price === undefined ? "" : String(price)), [price]);
  const parsedPrice = parsePrice(priceText);
  const quiet = () => undefined;

  return (
    <SettingsCard
      title="Display & exchange rate"
      description="Fiat values are computed locally from a rate you set — never fetched with your balances."
    >
      <div className="grid gap-6 md:grid-cols-3">
        <ChoiceSelect
          id="display-unit"
          label="Display unit"
          value={unit}
          options={[["sats", "Sats"], ["btc", "BTC"]]}
          onChange={(v) => void usePrefsStore.getState().setDisplayUnit(v === "sats" ? "sats" : "btc").catch(quiet)}
        />
        <ChoiceSelect
          id="fiat-currency"
          label="Fiat currency"
          value={currency}
          options={FIAT_CURRENCIES.map((code) => [code, code] as const)}
          onChange={(v) => void usePrefsStore.getState().setFiatCurrency(v).catch(quiet)}
        />
        <div className="space-y-2">
          <Label htmlFor="fiat-price">Manual price (BTC/{currency})</Label>
          <div className="flex gap-2">
            <Input
              id="fiat-price"
              inputMode="decimal"
              aria-invalid={parsedPrice === null}
              aria-describedby="fiat-price-error"
              value={priceText}
              onChange={(e) => setPriceText(e.target.value)}
            />
            <Button
              variant="outline"
              className="h-10"
              disabled={parsedPrice === null}
              onClick={() => parsedPrice !== null && void usePrefsStore.getState().setFiatPricePerBtc(parsedPrice).catch(quiet)}
            >
              Set
            </Button>
          </div>
          {parsedPrice === null ? (
            <p id="fiat-price-error" role="alert" className="text-xs text-destructive">
              Enter a price of 0 or more, or leave it empty for none.
            </p>
          ) : null}
        </div>
      </div>
    </SettingsCard>
  );
}

function BackupCard() {
  const queryClient = useQueryClient();
  const [restoreOpen, setRestoreOpen] = useState(false);
  const exporting = useMutation({
    mutationFn: exportEncryptedBackup,
    onSuccess: (name) => {
      if (name === null) return;
      void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.backups });
      toast({
        title: "Encrypted backup saved",
        description: `${name} — restoring it needs your vault passphrase. It is not in the file.`,
        variant: "success",
      });
    },
    onError: (e) => toast({ title: "Backup failed", description: errorText(e), variant: "destructive" }),
  });
  return (
    <SettingsCard
      title="Encrypted vault backup"
      description="The whole vault in one file, sealed with your vault passphrase. This is for you. To give your family a way to see your bitcoin, use the letter under Inheritance; it is a different file and is not a backup."
    >
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" disabled={exporting.isPending} onClick={() => exporting.mutate()}>
          <Download aria-hidden />
          Export encrypted backup…
        </Button>
        <Button variant="outline" onClick={() => setRestoreOpen(true)}>
          <Upload aria-hidden />
          Restore from encrypted backup…
        </Button>
      </div>
      <div className="flex gap-3 rounded-md border bg-secondary/40 p-3 text-sm">
        <KeyRound className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
        <p>
          <strong>You need your vault passphrase to restore this backup.</strong> It is the passphrase you unlock Pelto
          with. It is not saved in the backup file, and nobody, including Pelto, can recover it. Write it down or keep it
          in a password manager, somewhere other than the backup file.
        </p>
      </div>
      <Help>Restoring replaces this vault with the backup, and the backup's passphrase becomes the vault passphrase.</Help>
      <RestoreBackupDialog open={restoreOpen} onOpenChange={setRestoreOpen} hasVault />
    </SettingsCard>
  );
}

function LocalCopiesCard() {
  const queryClient = useQueryClient();
  const platform = usePlatform();
  const [created, setCreated] = useState(false);
  const backups = useQuery({ queryKey: SETTINGS_KEYS.backups, queryFn: listBackups });
  const copying = useMutation({
    mutationFn: runLocalBackup,
    onSuccess: () => {
      setCreated(true);
      void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.backups });
    },
    onError: (e) => toast({ title: "Local copy failed", description: errorText(e), variant: "destructive" }),
  });
  const entries = (backups.data ?? []).slice(0, 8);
  return (
    <SettingsCard
      title="Local copies"
      description={`Pelto keeps a few automatic copies of its database on this ${deviceWord(platform)}. They are plain copies of the file, protected exactly like the live database (see Vault below), so they are not a safe place for secrets and not an off-site backup.`}
    >
      <div className="space-y-1">
        <Button variant="outline" disabled={copying.isPending} onClick={() => copying.mutate()}>
          <Database aria-hidden />
          Make a local copy now
        </Button>
        {created ? <p className="text-xs text-muted-foreground">Local copy created.</p> : null}
      </div>
      {entries.length === 0 ? (
        <p className="text-sm text-muted-foreground">No local copies yet.</p>
      ) : (
        <ul className="divide-y rounded-md border text-sm" aria-label="Local copies">
          {entries.map((entry) => (
            <li key={entry.id} className="flex items-center justify-between gap-4 px-3 py-2">
              <span className="truncate font-mono text-xs">{fileNameOf(entry.file_path)}</span>
              <span className="shrink-0 text-xs text-muted-foreground tabular-nums">
                {entry.kind} · {backupSizeText(entry.size_bytes)} · {timeAgo(entry.created_at)}
              </span>
            </li>
          ))}
        </ul>
      )}
    </SettingsCard>
  );
}

function HealthHistoryCard() {
  const queryClient = useQueryClient();
  const daily = useQuery({
    queryKey: SETTINGS_KEYS.dailySnapshot,
    queryFn: () => getPreference("health_snapshot_daily"),
  });
  const change = useMutation({
    mutationFn: (on: boolean) => setPreference("health_snapshot_daily", on ? "true" : "false"),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.dailySnapshot }),
    onError: (e) => toast({ title: "Couldn't change the setting", description: errorText(e), variant: "destructive" }),
  });
  return (
    <SettingsCard
      title="Health history"
      description="The Health score page charts saved snapshots. You can always save one there yourself."
    >
      <div className="flex items-center gap-3">
        <Switch
          id="daily-snapshot"
          checked={daily.data === "true"}
          disabled={change.isPending}
          onCheckedChange={(on) => change.mutate(on)}
        />
        <Label htmlFor="daily-snapshot">Save one snapshot a day</Label>
      </div>
      <Help>
        Off by default. When on, Pelto saves one snapshot the first time you unlock it each day, unless one was already
        saved that day. Nothing runs while the vault is locked. Snapshots stay in your local database; this adds no
        network use beyond the node check the score already makes.
      </Help>
    </SettingsCard>
  );
}

function VaultCard() {
  const queryClient = useQueryClient();
  const platform = usePlatform();
  const remembered = useVaultStore((s) => s.keychainRemembered);
  const supported = useVaultStore((s) => s.keychainSupported);
  const lock = useVaultStore((s) => s.lock);
  const [asking, setAsking] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const autoLock = useQuery({ queryKey: SETTINGS_KEYS.autoLock, queryFn: getAutoLock });
  const version = useQuery({ queryKey: SETTINGS_KEYS.appVersion, queryFn: appVersion });

  const keychain = useMutation({
    mutationFn: ({ enabled, passphrase }: { enabled: boolean; passphrase?: string }) =>
      setKeychainHelper(enabled, passphrase),
    onSuccess: async (_answer, { enabled }) => {
      setPassphrase("");
      setAsking(false);
      await useVaultStore.getState().refresh().catch(() => undefined);
      toast({ title: enabled ? "Keychain helper on" : "Keychain helper off", variant: "success" });
    },
    onError: (e) => toast({ title: "Couldn't change the keychain helper", description: errorText(e), variant: "destructive" }),
  });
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
      <div className="space-y-2">
        <div className="flex items-center gap-3">
          <Switch
            id="keychain-helper"
            checked={remembered || asking}
            disabled={!supported || keychain.isPending}
            onCheckedChange={(on) => {
              if (on) setAsking(true);
              else if (asking) {
                setAsking(false);
                setPassphrase("");
              } else keychain.mutate({ enabled: false });
            }}
          />
          <Label htmlFor="keychain-helper">Remember helper in the OS keychain</Label>
        </div>
        {asking && !remembered ? (
          <div className="flex max-w-lg gap-2">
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
            <Button
              variant="outline"
              className="h-10"
              onClick={() => {
                setAsking(false);
                setPassphrase("");
              }}
            >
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
      {autoLock.data ? (
        <div className="space-y-2">
          <ChoiceSelect
            id="auto-lock"
            label="Lock automatically after"
            ariaLabel="Auto-lock"
            value={String(autoLock.data.minutes)}
            options={autoLock.data.choices.map(
              (minutes) => [String(minutes), autoLockLabel(minutes, autoLock.data.default_minutes)] as const,
            )}
            onChange={(value) => changeAutoLock.mutate(Number(value))}
            className="w-56"
          />
          <Help>
            Counts time without a click, key press or touch in Pelto, including while it is minimised.
            {autoLock.data.minutes === 0 ? " With auto-lock off, Pelto stays unlocked until you lock it or quit." : ""}
          </Help>
        </div>
      ) : null}
      <div className="flex items-end justify-between gap-4 border-t pt-4">
        <div className="min-w-0 flex-1 space-y-1">
          <Button variant="outline" onClick={() => void lock().catch(() => undefined)}>
            <Lock aria-hidden />
            Lock vault now
          </Button>
          <Help>{LOCK_LINE}</Help>
        </div>
        <span className="shrink-0 text-xs text-muted-foreground tabular-nums">Pelto {version.data ?? ""}</span>
      </div>
    </SettingsCard>
  );
}

function AboutCard() {
  const open = async (which: ProjectLink) => {
    try {
      await openProjectLink(which);
    } catch {
      toast({ title: "Open this in your browser", description: PROJECT_PAGES[which] });
    }
  };
  return (
    <SettingsCard
      title="About Pelto"
      description="A private, local, watch-only view of your bitcoin. Free and open-source software under the MIT License."
    >
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" onClick={() => void open("source")}>
          View source
        </Button>
        <Button variant="outline" onClick={() => void open("security")}>
          <ShieldAlert aria-hidden />
          Report a security issue
        </Button>
      </div>
      <div className="space-y-2 border-t pt-4">
        <p className="text-sm font-medium">Support development</p>
        <Help>
          If Pelto is useful to you, you can support its development with a one-time payment of any amount over Lightning
          or on-chain. It's optional and unlocks nothing, because nothing is locked. No account, no email.
        </Help>
        <Button variant="outline" onClick={() => void open("support")}>
          <Heart aria-hidden />
          Support Pelto
        </Button>
      </div>
    </SettingsCard>
  );
}

function EraseCard() {
  const platform = usePlatform();
  const [open, setOpen] = useState(false);
  return (
    <SettingsCard
      title="Erase all data"
      description={`Delete this vault from this ${deviceWord(platform)} and start again from "Create your vault".`}
    >
      <p className="text-sm">
        This deletes your wallets, coins, labels, node settings, inheritance notes and the automatic local copies, and
        removes the remembered passphrase from the keychain. It cannot be undone. Export an encrypted backup first if you
        might want this vault back.
      </p>
      <Button variant="destructive" onClick={() => setOpen(true)}>
        <Trash2 aria-hidden />
        Erase all data…
      </Button>
      <EraseAllDataDialog open={open} onOpenChange={setOpen} />
    </SettingsCard>
  );
}

/** Preferences, backups, the explorer, the vault and its helpers, and erasing everything. */
export default function SettingsPage() {
  return (
    <>
      <PageHeader title="Settings" description="Preferences, backups and the vault." />
      <ReceivingCard />
      <DisplayCard />
      <BackupCard />
      <LocalCopiesCard />
      <HealthHistoryCard />
      <ExplorerCard />
      <VaultCard />
      <AboutCard />
      <EraseCard />
    </>
  );
}
