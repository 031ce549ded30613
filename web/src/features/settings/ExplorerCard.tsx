import { useEffect, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "@/host/bridge";
import { QK } from "@/api/queryKeys";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { SecretWarned } from "@/components/SecretWarning";
import { useSecretFields } from "@/hooks/useSecretFields";
import { toast } from "@/components/ui/toast-store";
import { deviceWord, usePlatform } from "@/lib/platform";
import { invalidateAll } from "@/lib/queryClient";
import { explorerLookupAddress, getExplorerSettings, saveExplorerSettings } from "@/features/nodes/api";
import { EXPLORER_PRESETS, lookupText } from "./settingsText";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { Help, SettingsCard } from "./SettingsCard";

const EXPLORER_SETTINGS_KEY = ["explorer-settings"] as const;

/** The optional public block explorer: on or off, which server, its token, and a one-address lookup. */
export function ExplorerCard() {
  const queryClient = useQueryClient();
  const platform = usePlatform();
  const settings = useQuery({ queryKey: EXPLORER_SETTINGS_KEY, queryFn: getExplorerSettings });
  const [enabled, setEnabledValue] = useState(false);
  const [preset, setPresetValue] = useState("mempool");
  const [baseUrl, setBaseUrlValue] = useState("");
  // Stored settings that arrive after the user began to change the form (a slow first load, a refetch)
  // leave what was typed alone; a save makes the stored settings the form's again.
  const edited = useRef(false);
  const edit =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      edited.current = true;
      set(value);
    };
  const setEnabled = edit(setEnabledValue);
  const setPreset = edit(setPresetValue);
  const setBaseUrl = edit(setBaseUrlValue);
  const [token, setToken] = useState("");
  const [address, setAddress] = useState("");
  const [lookup, setLookup] = useState<string | null>(null);
  // The address is kept in clear and shown here: a secret pasted into it is never sent.
  const urlSecret = useSecretFields({ baseUrl }).secret;

  useEffect(() => {
    if (!settings.data || edited.current) return;
    setEnabledValue(settings.data.enabled);
    setPresetValue(settings.data.preset);
    setBaseUrlValue(settings.data.base_url);
  }, [settings.data]);

  const save = useMutation({
    mutationFn: (clearToken: boolean) =>
      saveExplorerSettings({ enabled, preset, base_url: baseUrl, token: token === "" ? null : token, clear_token: clearToken }),
    onSuccess: (_answer, clearToken) => {
      edited.current = false;
      setToken("");
      invalidateAll(queryClient, [EXPLORER_SETTINGS_KEY[0], QK.feeEstimates, QK.explorerHeight]);
      toast({
        title: enabled ? "Public explorer enabled" : "Public explorer off",
        description: clearToken ? "API token removed." : undefined,
        variant: "success",
      });
    },
    onError: (e) => toast({ title: "Couldn't save explorer settings", description: errorText(e), variant: "destructive" }),
  });
  const look = useMutation({
    mutationFn: () => explorerLookupAddress(address),
    onSuccess: (summary) => setLookup(lookupText(summary)),
    onError: (e) => toast({ title: "Lookup failed", description: errorText(e), variant: "destructive" }),
  });

  const loaded = settings.data;
  const hasToken = loaded?.has_token ?? false;
  const lookupOn = loaded?.enabled ?? false;

  return (
    <SettingsCard
      title="Public explorer (optional)"
      description={
        <>
          Off by default. Your wallets sync through your own Electrum server, and node health comes from your own Bitcoin
          Core. When on, Pelto may ask this server for fee estimates (only if your own node has none), the chain tip
          height, and any single address you choose to look up. It is never used to find addresses from a key.{" "}
          <em>{loaded?.privacy_note || "This server sees the addresses or fee requests you send."}</em>
        </>
      }
    >
      {settings.isError ? (
        <p className="text-sm text-destructive">Couldn't load explorer settings: {errorText(settings.error)}</p>
      ) : null}
      <div className="flex items-center gap-3">
        <Switch id="explorer-enabled" checked={enabled} onCheckedChange={setEnabled} />
        <Label htmlFor="explorer-enabled">Use a public explorer {enabled ? "(on once saved)" : "(off)"}</Label>
      </div>
      <div className="grid gap-4 md:grid-cols-2">
        <ChoiceSelect
          id="explorer-preset"
          label="Preset"
          value={preset}
          options={EXPLORER_PRESETS.map((p) => [p.value, p.label] as const)}
          onChange={(value) => {
            setPreset(value);
            setBaseUrl(EXPLORER_PRESETS.find((p) => p.value === value)?.baseUrl ?? "");
          }}
        />
        <div className="space-y-2">
          <Label htmlFor="explorer-base-url">Base URL</Label>
          <SecretWarned kind={urlSecret}>
            <Input
              id="explorer-base-url"
              placeholder="https://…"
              className="font-mono text-xs"
              value={baseUrl}
              onChange={(e) => setBaseUrl(e.target.value)}
            />
          </SecretWarned>
        </div>
      </div>
      <div className="space-y-2">
        <Label htmlFor="explorer-token">API token (optional)</Label>
        <div className="flex gap-2">
          <Input
            id="explorer-token"
            type="password"
            autoComplete="off"
            placeholder={hasToken ? "A token is stored (encrypted). Type to replace." : "Only if your server needs one"}
            value={token}
            onChange={(e) => setToken(e.target.value)}
          />
          {hasToken ? (
            <Button
              variant="outline"
              className="h-10"
              disabled={save.isPending || urlSecret !== null}
              onClick={() => save.mutate(true)}
            >
              Remove token
            </Button>
          ) : null}
        </div>
        <Help>
          Stored encrypted with your vault key. Never shown again, never exported. A token is tied to the server it was
          saved for and is only sent there, over https (or to this {deviceWord(platform)}).
        </Help>
        {hasToken ? (
          <Help>
            {loaded?.token_origin
              ? `The stored token is for ${loaded.token_origin}. To use another server, enter its token or remove this one.`
              : "The stored token isn't tied to a server (saved by an older version) and won't be sent. Enter it again, or remove it."}
          </Help>
        ) : null}
      </div>
      <Button disabled={save.isPending || urlSecret !== null} onClick={() => save.mutate(false)}>
        Save explorer settings
      </Button>
      <div className="space-y-2 border-t pt-4">
        <Label htmlFor="explorer-address">Look up one address</Label>
        <div className="flex gap-2">
          <Input
            id="explorer-address"
            placeholder="bc1q…"
            className="font-mono"
            disabled={!lookupOn}
            value={address}
            onChange={(e) => setAddress(e.target.value)}
          />
          <Button
            variant="outline"
            className="h-10"
            disabled={!lookupOn || address.trim() === "" || look.isPending}
            onClick={() => look.mutate()}
          >
            Look up
          </Button>
        </div>
        {!lookupOn ? (
          <Help>Disabled. Turn the explorer on and save to look up an address.</Help>
        ) : lookup ? (
          <p className="text-sm tabular-nums">{lookup}</p>
        ) : null}
      </div>
    </SettingsCard>
  );
}
