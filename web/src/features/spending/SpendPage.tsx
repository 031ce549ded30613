import { useState, type ReactNode } from "react";
import { useMutation, useQuery } from "@tanstack/react-query";
import { Info, Send, ShieldCheck } from "lucide-react";
import { getTaxReadiness } from "@/features/coins/api";
import { QK } from "@/api/queryKeys";
import { CopyButton } from "@/components/CopyButton";
import { EmptyState } from "@/components/EmptyState";
import { ErrorLine } from "@/components/ErrorLine";
import { PageHeader } from "@/components/PageHeader";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { NumberInput, NumberLine, useNumberField } from "@/components/NumberInput";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { toast } from "@/components/ui/toast-store";
import { getFeeEstimates, type FeeEstimates } from "@/features/nodes/api";
import { useWallets } from "@/hooks/useWallets";
import { errorText } from "@/host/bridge";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { formatFiat } from "@/lib/format";
import { BTC_TO_SEND, FEE_RATE } from "@/lib/numbers";
import { cn } from "@/lib/utils";
import { usePrefsStore } from "@/stores/prefs";
import { planSpend, type SpendOptimization, type SpendPlan, type SpendRequest } from "./api";

interface Strategy {
  value: SpendOptimization;
  label: string;
  hint: ReactNode;
}

// The Coins page is named, not linked: leaving this page forgets what was typed into the form.
const TAX_UNAVAILABLE_HINT = (
  <>
    Record a cost and date for your coins in <span className="font-medium text-foreground">Coins</span> first.
    Until a coin has both, this can't optimize for anything real.
  </>
);
const TAX_UNAVAILABLE_ID = "spend-tax-unavailable";

const STRATEGIES: Strategy[] = [
  { value: "tax", label: "Lowest tax impact (unavailable)", hint: TAX_UNAVAILABLE_HINT },
  {
    value: "privacy",
    label: "Highest privacy",
    hint: "One script type per tx, avoids spending your biggest coin, prefers a single input",
  },
  {
    value: "fee",
    label: "Lowest fees",
    hint: "Fewest inputs / vbytes: largest coins first. Uses heuristic input sizes, not a fee API",
  },
  { value: "fragmentation", label: "Least fragmentation", hint: "Cleans up dust by spending small UTXOs first" },
];

/** The fee-rate suggestion under the field; never applied by itself. */
export function feeSuggestion(fees: FeeEstimates | undefined): string {
  if (fees?.public_estimate) {
    return `Suggested: ${fees.public_estimate.half_hour_fee} sat/vB (~30 min) · source: ${fees.source}`;
  }
  const core = fees?.core_estimates.find((e) => e.target_blocks === 3 && e.sat_per_vb !== null);
  if (core && core.sat_per_vb !== null) {
    const source = fees?.source === "electrum" ? "Electrum server" : "Bitcoin Core";
    return `Suggested: ${core.sat_per_vb.toFixed(1)} sat/vB (~3 blocks) · source: ${source}`;
  }
  return "No local fee estimate. Enter a rate.";
}

function Term({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <>
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="text-right tabular-nums">{children}</dd>
    </>
  );
}

function PlanResult({ plan }: { plan: SpendPlan }) {
  const format = useFormatAmount();
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const gain = plan.estimated_realized_gain_fiat;
  return (
    <div className="space-y-4">
      <dl className="grid grid-cols-2 gap-x-4 gap-y-2 text-sm">
        <Term label="Inputs used">{plan.input_count}</Term>
        <Term label="Estimated fee">{plan.estimated_fee_sats.toLocaleString("en-US")} sats</Term>
        <Term label="Change">{format(plan.change_sats)}</Term>
        <Term label="Est. realized gain">
          {gain !== null ? (
            <>
              {formatFiat(gain, fiatCurrency)}
              <span className="block text-xs text-muted-foreground">
                On the amount sent plus fee only. Change isn't a sale. Not tax advice.
              </span>
            </>
          ) : (
            <span className="text-muted-foreground">
              {price !== undefined ? "no cost basis recorded for the coins this spends" : "gain needs an exchange rate in Settings"}
            </span>
          )}
        </Term>
      </dl>
      <p className="text-xs text-muted-foreground" data-testid="selection-note">
        {plan.selection_note}
      </p>
      <textarea
        readOnly
        aria-label="Unsigned PSBT (base64)"
        value={plan.psbt_base64}
        className="h-32 w-full resize-none rounded-md border bg-muted/40 p-2 font-mono text-xs break-all"
      />
      <CopyButton text={plan.psbt_base64} what="PSBT" label="Copy PSBT" />
    </div>
  );
}

export default function SpendPage() {
  const [walletId, setWalletId] = useState("");
  const [destination, setDestination] = useState("");
  const amount = useNumberField("", BTC_TO_SEND, "Enter the amount to send");
  const feeRate = useNumberField("15", FEE_RATE, "Enter a fee rate");
  const [strategy, setStrategy] = useState<SpendOptimization>("privacy");
  const price = usePrefsStore((s) => s.fiatPricePerBtc);

  const wallets = useWallets();
  const fees = useQuery({ queryKey: [QK.feeEstimates], queryFn: getFeeEstimates });
  const tax = useQuery({ queryKey: [QK.taxReadiness], queryFn: getTaxReadiness });

  const taxReady = (tax.data?.with_basis ?? 0) > 0;
  const strategies = STRATEGIES.map((s) =>
    s.value === "tax" && taxReady
      ? {
          ...s,
          label: "Lowest tax impact",
          hint: `HIFO: spends the coins with the highest cost per sat first, using only coins that have a cost and date recorded (${tax.data?.with_basis} of ${tax.data?.total_utxos}). Whole coins, no holding-period or wash-sale rules. Not tax advice.`,
        }
      : s,
  );
  const chosen = strategies.find((s) => s.value === strategy) ?? strategies[1];

  const plan = useMutation({
    mutationFn: (request: SpendRequest) => planSpend(request),
    onSuccess: (p) =>
      toast({
        title: "Plan ready",
        description: `${p.input_count} input${p.input_count === 1 ? "" : "s"}, ~${p.estimated_fee_sats.toLocaleString("en-US")} sat fee`,
        variant: "success",
      }),
    onError: (e) => toast({ title: "Plan failed", description: errorText(e), variant: "destructive" }),
  });

  const spendable = (wallets.data ?? []).filter((w) => w.source_type !== "manual");
  const canPlan = walletId !== "" && destination !== "" && amount.value !== null && feeRate.value !== null && !plan.isPending;

  function generate() {
    if (amount.value === null || feeRate.value === null) return;
    plan.mutate({
      walletId,
      destinationAddress: destination,
      amountSats: amount.value,
      optimization: strategy,
      feeRateSatPerVb: feeRate.value,
      currentPriceFiatPerBtc: price,
    });
  }

  return (
    <div className="space-y-6">
      <PageHeader title="Spend" description="Choose which coins to spend and build an unsigned transaction." />
      <div className="flex items-center gap-2 rounded-md border bg-muted/40 px-4 py-3 text-sm text-muted-foreground">
        <ShieldCheck className="h-4 w-4 shrink-0" />
        Pelto cannot move funds. You will sign this on your hardware wallet.
      </div>
      <div className="grid gap-6 lg:grid-cols-2">
        <Card>
          <CardHeader>
            <CardTitle>Plan a spend</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            <div className="space-y-2">
              <Label htmlFor="spend-wallet">From wallet</Label>
              <Select value={walletId} onValueChange={setWalletId}>
                <SelectTrigger id="spend-wallet">
                  <SelectValue placeholder="Select wallet" />
                </SelectTrigger>
                <SelectContent>
                  {spendable.map((w) => (
                    <SelectItem key={w.id} value={w.id}>
                      {w.name}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
            <div className="space-y-2">
              <Label htmlFor="spend-destination">Destination address</Label>
              <Input
                id="spend-destination"
                className="font-mono"
                placeholder="bc1q…"
                value={destination}
                onChange={(e) => setDestination(e.target.value)}
              />
            </div>
            <div className="grid grid-cols-2 gap-4">
              <div className="space-y-2">
                <Label htmlFor="spend-amount">Amount (BTC)</Label>
                <NumberInput id="spend-amount" field={amount} />
                <NumberLine id="spend-amount" rows={2} field={amount} />
              </div>
              <div className="space-y-2">
                <Label htmlFor="spend-fee">Fee rate (sat/vB)</Label>
                <NumberInput id="spend-fee" field={feeRate} />
                <NumberLine id="spend-fee" rows={2} field={feeRate} />
                <p className="text-xs text-muted-foreground">{feeSuggestion(fees.data)}</p>
              </div>
            </div>
            <div className="space-y-2">
              <Label id="spend-strategy">Optimize for</Label>
              <div role="group" aria-labelledby="spend-strategy" className="grid grid-cols-2 gap-2">
                {strategies.map((s) => {
                  const disabled = s.value === "tax" && !taxReady;
                  return (
                    <button
                      key={s.value}
                      type="button"
                      disabled={disabled}
                      aria-pressed={strategy === s.value}
                      aria-describedby={disabled ? TAX_UNAVAILABLE_ID : undefined}
                      onClick={() => setStrategy(s.value)}
                      className={cn(
                        "rounded-md border px-3 py-2 text-left text-sm transition-colors",
                        strategy === s.value ? "border-primary bg-primary/10 font-medium" : "hover:bg-muted",
                        disabled && "cursor-not-allowed opacity-50 hover:bg-transparent",
                      )}
                    >
                      {s.label}
                    </button>
                  );
                })}
              </div>
              {/* Every hint that can be chosen lies in the same cell, only the chosen one on show: the cell keeps
                  the longest one's height, so a choice never moves Generate plan from under the pointer. */}
              <div className="grid text-xs text-muted-foreground">
                {strategies
                  .filter((s) => s.value !== "tax" || taxReady)
                  .map((s) => (
                    <p key={s.value} className={cn("[grid-area:1/1]", s !== chosen && "invisible")}>
                      {s.hint}
                    </p>
                  ))}
              </div>
              {/* A disabled choice is never the chosen one, so the tax choice says why it is off on its own. */}
              {!taxReady && (
                <p id={TAX_UNAVAILABLE_ID} className="flex gap-1.5 text-xs text-muted-foreground">
                  <Info aria-hidden className="mt-px h-3.5 w-3.5 shrink-0" />
                  <span>{TAX_UNAVAILABLE_HINT}</span>
                </p>
              )}
            </div>
            <Button className="w-full" disabled={!canPlan} onClick={generate}>
              <Send className="h-4 w-4" /> {plan.isPending ? "Building plan…" : "Generate plan"}
            </Button>
            <ErrorLine message={plan.isError ? errorText(plan.error) : null} />
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle>Plan result</CardTitle>
            <CardDescription>An unsigned transaction (PSBT). Open it in Sparrow or your signer.</CardDescription>
          </CardHeader>
          <CardContent>
            {plan.isSuccess ? (
              <PlanResult plan={plan.data} />
            ) : (
              <EmptyState title="No plan yet." description="Fill in the form and generate one." />
            )}
          </CardContent>
        </Card>
      </div>
    </div>
  );
}
