import { useState } from "react";
import { useMutation } from "@tanstack/react-query";
// The consolidation planner belongs to the spending feature; this card only asks it for a plan.
import { planConsolidation } from "@/features/spending/api";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { NumberInput, NumberLine, useNumberField } from "@/components/NumberInput";
import { Label } from "@/components/ui/label";
import { errorText } from "@/host/bridge";
import { FEE_RATE } from "@/lib/numbers";

/** Plans a consolidation of one wallet's small coins and shows the unsigned PSBT, or the failure. */
export function ConsolidationCard({ walletId }: { walletId: string | null }) {
  const feeRate = useNumberField("15", FEE_RATE, "Enter a fee rate");
  const [answer, setAnswer] = useState<string | null>(null);
  const plan = useMutation({
    mutationFn: ({ walletId, feeRateSatPerVb }: { walletId: string; feeRateSatPerVb: number }) =>
      planConsolidation({ walletId, feeRateSatPerVb }),
    onSuccess: (plan) => setAnswer(plan.psbt_base64),
    onError: (e) => setAnswer(`Error: ${errorText(e)}`),
  });
  return (
    <Card data-testid="consolidation-card">
      <CardHeader>
        <CardTitle>Plan consolidation</CardTitle>
        <CardDescription>Merges dust/small UTXOs in the selected wallet.</CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        <div className="space-y-1.5">
          <Label htmlFor="consolidation-fee-rate">Fee rate (sat/vB)</Label>
          <NumberInput id="consolidation-fee-rate" field={feeRate} />
          <NumberLine id="consolidation-fee-rate" rows={2} field={feeRate} />
        </div>
        <Button
          className="w-full"
          disabled={walletId === null || feeRate.value === null || plan.isPending}
          onClick={() => walletId !== null && feeRate.value !== null && plan.mutate({ walletId, feeRateSatPerVb: feeRate.value })}
        >
          Generate PSBT
        </Button>
        {walletId === null && <p className="text-sm text-muted-foreground">Select a single wallet to plan a consolidation.</p>}
        {answer !== null && (
          <textarea
            readOnly
            aria-label="Consolidation PSBT"
            value={answer}
            className="h-28 w-full resize-none rounded-md border border-input bg-secondary p-2 font-mono text-xs break-all"
          />
        )}
      </CardContent>
    </Card>
  );
}
