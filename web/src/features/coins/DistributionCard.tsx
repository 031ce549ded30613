import { Bar, BarChart, ResponsiveContainer, Tooltip as ChartTooltip, XAxis, YAxis } from "recharts";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import type { UtxoDistribution } from "./commands";
import { bucketLabel } from "./coinText";

/** The size distribution of the chosen coins as a bar chart of each bucket's total. */
export function DistributionCard({ distribution, className }: { distribution?: UtxoDistribution; className?: string }) {
  const fmt = useFormatAmount();
  const data = (distribution?.by_size ?? []).map((b) => ({ label: bucketLabel(b.bucket), total_sats: b.total_sats }));
  return (
    <Card className={className} data-testid="size-distribution">
      <CardHeader>
        <CardTitle>Size distribution</CardTitle>
        <CardDescription>
          {distribution?.total_utxos ?? 0} UTXOs · {distribution?.dust_count ?? 0} dust
        </CardDescription>
      </CardHeader>
      <CardContent>
        <div className="h-[180px]">
          <ResponsiveContainer width="100%" height="100%">
            <BarChart data={data} margin={{ top: 4, right: 8, bottom: 0, left: 0 }}>
              <XAxis dataKey="label" tick={{ fontSize: 10, fill: "var(--color-muted-foreground)" }} interval={0} />
              <YAxis hide />
              <ChartTooltip
                cursor={{ fillOpacity: 0.1 }}
                formatter={(value) => [fmt(Number(value), 4), "Total"]}
                contentStyle={{ background: "var(--color-popover)", border: "1px solid var(--color-border)", borderRadius: 6 }}
              />
              <Bar dataKey="total_sats" fill="var(--color-bitcoin)" radius={[4, 4, 0, 0]} isAnimationActive={false} />
            </BarChart>
          </ResponsiveContainer>
        </div>
      </CardContent>
    </Card>
  );
}
