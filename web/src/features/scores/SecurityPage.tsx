import { useEffect, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { ShieldCheck } from "lucide-react";
import { ChoiceSelect } from "@/components/ChoiceSelect";
import { ErrorLine } from "@/components/ErrorLine";
import { PageHeader } from "@/components/PageHeader";
import { SecretWarned } from "@/components/SecretWarning";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { useSecretFields } from "@/hooks/useSecretFields";
import { useWallets } from "@/hooks/useWallets";
import { errorText } from "@/host/bridge";
import { numberField, wholeNumber } from "@/lib/numbers";
import { classifyNote } from "@/lib/secretScreen";
import { getSecurityScore, SCORE_KEYS, updateSecurityConfig, type Exchange2faType, type SecurityConfig } from "./api";
import { ActionRows, ScoreCard } from "./scoreParts";

const GLOBAL = "global";

interface SetupForm {
  model: string;
  firmware: boolean;
  passphrase: boolean;
  locations: string;
  tested: boolean;
  twoFactor: Exchange2faType;
}

const EMPTY_FORM: SetupForm = { model: "", firmware: false, passphrase: false, locations: "0", tested: false, twoFactor: "none" };
const LOCATIONS = wholeNumber(0, 99, "2");

function formFrom(row: SecurityConfig): SetupForm {
  return {
    model: row.hardware_wallet_model ?? "",
    firmware: row.firmware_up_to_date ?? false,
    passphrase: row.passphrase_enabled,
    locations: String(Math.max(0, row.geographic_redundancy_locations)),
    tested: row.backup_tested,
    twoFactor: row.exchange_2fa_type ?? "none",
  };
}

const TWO_FACTOR_LABELS: [Exchange2faType, string][] = [
  ["none", "None"],
  ["sms", "SMS"],
  ["totp", "Authenticator app (TOTP)"],
  ["hardware_key", "Hardware security key"],
];

function SetupCard() {
  const client = useQueryClient();
  const wallets = useWallets();
  const [appliesTo, setAppliesTo] = useState(GLOBAL);
  const [form, setForm] = useState<SetupForm>(EMPTY_FORM);
  const walletId = appliesTo === GLOBAL ? null : appliesTo;
  // A model saved before it was screened (a restored older backup) may hold a secret: it is warned about
  // under its field as it loads, and nothing is saved until it is cleared.
  const screen = useSecretFields({ model: form.model }, classifyNote);

  // The stored answers of the chosen row: a patch naming only the row changes nothing and answers it.
  const stored = useQuery({
    queryKey: [SCORE_KEYS.securityConfig, appliesTo],
    queryFn: () => updateSecurityConfig({ wallet_id: walletId }),
  });
  useEffect(() => {
    if (stored.data) setForm(formFrom(stored.data));
  }, [stored.data]);

  const save = useMutation({
    mutationFn: () =>
      updateSecurityConfig({
        wallet_id: walletId,
        hardware_wallet_model: form.model === "" ? null : form.model,
        firmware_up_to_date: form.firmware,
        passphrase_enabled: form.passphrase,
        geographic_redundancy_locations: locations.value ?? undefined,
        backup_tested: form.tested,
        exchange_2fa_type: form.twoFactor,
      }),
    onSuccess: (row) => {
      client.setQueryData([SCORE_KEYS.securityConfig, appliesTo], row);
      void client.invalidateQueries({ queryKey: [SCORE_KEYS.securityScore] });
      toast({ title: "Saved", description: "Security settings updated", variant: "success" });
    },
    onError: (e) => toast({ title: "Could not save", description: errorText(e), variant: "destructive" }),
  });

  const set = <K extends keyof SetupForm>(key: K, value: SetupForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const locations = numberField(form.locations, (text) => set("locations", text), LOCATIONS, "Enter how many, 0 for none");
  const loading = stored.isPending;

  return (
    <Card>
      <CardHeader>
        <CardTitle>Update setup details</CardTitle>
        <CardDescription>Report your real configuration to keep the score accurate.</CardDescription>
      </CardHeader>
      <CardContent className="space-y-4">
        <ChoiceSelect
          id="security-applies-to"
          label="Applies to"
          value={appliesTo}
          options={[[GLOBAL, "Global default"], ...(wallets.data ?? []).map((w) => [w.id, w.name] as const)]}
          onChange={setAppliesTo}
        />
        <ErrorLine message={stored.isError ? `Couldn't read the saved setup: ${errorText(stored.error)}` : null} />
        <div className="grid gap-4 sm:grid-cols-2">
          <div className="space-y-2">
            <Label htmlFor="security-model">Hardware wallet model</Label>
            <SecretWarned kind={screen.secret}>
              <Input
                id="security-model"
                placeholder="e.g. Trezor Safe 5"
                value={form.model}
                onChange={(e) => set("model", e.target.value)}
              />
            </SecretWarned>
          </div>
          <div className="space-y-2">
            <Label htmlFor="security-locations">Geographic backup locations</Label>
            <NumberInput id="security-locations" field={locations} />
            <NumberLine id="security-locations" field={locations} />
          </div>
        </div>
        <ChoiceSelect
          id="security-2fa"
          label="Exchange 2FA type"
          value={form.twoFactor}
          options={TWO_FACTOR_LABELS}
          onChange={(v) => set("twoFactor", v as Exchange2faType)}
        />
        <div className="grid gap-3 sm:grid-cols-3">
          {(
            [
              ["firmware", "Firmware up to date"],
              ["passphrase", "BIP-39 passphrase enabled"],
              ["tested", "Backup restore tested"],
            ] as const
          ).map(([key, label]) => (
            <div key={key} className="flex items-center gap-2">
              <Switch id={`security-${key}`} checked={form[key]} onCheckedChange={(v) => set(key, v)} />
              <Label htmlFor={`security-${key}`}>{label}</Label>
            </div>
          ))}
        </div>
        <Button onClick={() => save.mutate()} disabled={save.isPending || loading || screen.secret !== null || locations.value === null}>
          Save
        </Button>
      </CardContent>
    </Card>
  );
}

export default function SecurityPage() {
  const score = useQuery({ queryKey: [SCORE_KEYS.securityScore], queryFn: getSecurityScore });
  const report = score.data;
  const actions = report?.recommended_actions ?? [];
  return (
    <div className="space-y-6">
      <PageHeader title="Security" description="Scored from your actual setup. Nothing here is guessed." />
      <div className="grid gap-4 lg:grid-cols-3">
        <ScoreCard title="Security Score" score={report?.score} icon={<ShieldCheck className="h-8 w-8" aria-hidden />} />
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>Factors</CardTitle>
          </CardHeader>
          <CardContent>
            <ul className="space-y-1.5 text-sm">
              {(report?.factors ?? []).map((f) => (
                <li key={f.key} className="flex justify-between gap-4">
                  <span className="text-muted-foreground">{f.label}</span>
                  <span className="tabular-nums">
                    {f.points}/{f.max_points}
                  </span>
                </li>
              ))}
            </ul>
          </CardContent>
        </Card>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Recommended actions</CardTitle>
          <CardDescription>Ordered by priority and points available.</CardDescription>
        </CardHeader>
        <CardContent>
          {actions.length === 0 ? (
            <p className="text-sm text-muted-foreground">Nothing outstanding — great work.</p>
          ) : (
            <ActionRows actions={actions} showPoints />
          )}
        </CardContent>
      </Card>
      <SetupCard />
    </div>
  );
}
