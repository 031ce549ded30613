import { useState } from "react";
import { useMutation } from "@tanstack/react-query";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { errorText } from "@/host/bridge";
import { planConsolidation } from "./api";

/**
 * The Coins page's card that plans merging one wallet's small coins: a fee rate, "Generate PSBT" (disabled
 * while no single wallet is chosen: `walletId` null or "all"), and the answer's PSBT or "Error: " and the
 * failure in a read-only box, which keeps its text when the wallet choice changes.
 */
export function ConsolidationCard({ walletId }: { walletId: string | null }) {
  const [feeRate, setFeeRate] = useState(15);
  const [text, setText] = useState<string | null>(null);
  const plan = useMutation({
    mutationFn: (request: { walletId: string; feeRateSatPerVb: number }) => planConsolidation(request),
    onSuccess: (p) => setText(p.psbt_base64),
    onError: (e) => setText(`Error: ${errorText(e)}`),
  });
  const chosen = walletId !== null && walletId !== "all" ? walletId : null;
  return (
    <Card>
      <CardHeader>
        <CardTitle>Plan consolidation</CardTitle>
        <CardDescription>Merges dust/small UTXOs in the selected wallet.</CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        <div className="space-y-2">
          <Label htmlFor="consolidation-fee">Fee rate (sat/vB)</Label>
          <Input
            id="consolidation-fee"
            type="number"
            value={feeRate}
            onChange={(e) => setFeeRate(e.target.value === "" ? 0 : Number(e.target.value))}
          />
        </div>
        <Button
          className="w-full"
          disabled={chosen === null || plan.isPending}
          onClick={() => chosen !== null && plan.mutate({ walletId: chosen, feeRateSatPerVb: feeRate })}
        >
          Generate PSBT
        </Button>
        {chosen === null ? <p className="text-xs text-muted-foreground">Select a single wallet to plan a consolidation.</p> : null}
        {text !== null ? (
          <textarea
            readOnly
            aria-label="Consolidation PSBT"
            value={text}
            className="h-28 w-full resize-none rounded-md border bg-muted/40 p-2 font-mono text-xs break-all"
          />
        ) : null}
      </CardContent>
    </Card>
  );
}
