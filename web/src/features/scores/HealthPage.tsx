import { useEffect } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { HeartPulse, RefreshCw, Save } from "lucide-react";
import { CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip as ChartTooltip, XAxis, YAxis } from "recharts";
import { PageHeader } from "@/components/PageHeader";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Progress } from "@/components/ui/progress";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { getHealthHistory, getHealthScore, recordHealthSnapshot, SCORE_KEYS, type HealthScore } from "./api";
import { bandClass, ScoreCard } from "./scoreParts";
import { trendOf } from "./trend";

const DIMENSION_LABELS: Record<string, string> = {
  security: "Security",
  privacy: "Privacy",
  liquidity: "Liquidity",
  inheritance: "Inheritance",
  redundancy: "Redundancy",
  node_health: "Node health",
  lightning_health: "Lightning health",
  tax_readiness: "Tax readiness",
};

function NodeCard({ health }: { health: HealthScore | undefined }) {
  const node = health?.node;
  return (
    <Card>
      <CardHeader>
        <CardTitle>Bitcoin Core node</CardTitle>
        <CardDescription>{node?.node_label ?? "Health from your saved Bitcoin Core RPC connection."}</CardDescription>
      </CardHeader>
      {node ? (
        <CardContent>
          {!node.configured ? (
            <p className="text-sm text-muted-foreground">No Bitcoin Core RPC configured. Add one in Node to score node health.</p>
          ) : node.error ? (
            <p className="text-sm text-destructive">RPC error: {node.error}</p>
          ) : (
            <div className="flex items-start gap-4">
              <span className={`text-3xl font-bold tabular-nums ${bandClass(node.score)}`}>{node.score ?? "—"}</span>
              <ul className="space-y-1 text-sm text-muted-foreground">
                {node.reasons.map((reason) => (
                  <li key={reason}>{reason}</li>
                ))}
              </ul>
            </div>
          )}
        </CardContent>
      ) : null}
    </Card>
  );
}

export default function HealthPage() {
  const client = useQueryClient();
  const compute = useMutation({
    mutationFn: getHealthScore,
    onSuccess: () => void client.invalidateQueries({ queryKey: [SCORE_KEYS.healthHistory] }),
  });
  const snapshot = useMutation({
    mutationFn: recordHealthSnapshot,
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: [SCORE_KEYS.healthHistory] });
      toast({ title: "Snapshot saved", description: "It is part of the trend from now on.", variant: "success" });
    },
    onError: (e) => toast({ title: "Couldn't save the snapshot", description: errorText(e), variant: "destructive" }),
  });
  const history = useQuery({ queryKey: [SCORE_KEYS.healthHistory], queryFn: () => getHealthHistory(60) });
  const { mutate: recompute } = compute;
  useEffect(() => recompute(), [recompute]);

  const health = compute.data;
  const { points, ticks } = trendOf(history.data ?? []);

  return (
    <div className="space-y-6">
      <PageHeader
        title="Health score"
        description="One score across everything that matters."
        actions={
          <>
            <Button variant="outline" onClick={() => snapshot.mutate()} disabled={snapshot.isPending || compute.isPending}>
              <Save className="h-4 w-4" aria-hidden /> Save snapshot
            </Button>
            <Button variant="outline" onClick={() => compute.mutate()} disabled={compute.isPending}>
              <RefreshCw className={`h-4 w-4 ${compute.isPending ? "animate-spin" : ""}`} aria-hidden /> Recompute
            </Button>
          </>
        }
      />
      <div className="grid gap-4 lg:grid-cols-3">
        <ScoreCard title="Composite score" score={health?.composite_score} icon={<HeartPulse className="h-8 w-8" aria-hidden />} />
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>Trend (last 60 snapshots)</CardTitle>
          </CardHeader>
          <CardContent>
            {points.length > 1 ? (
              <div className="h-[140px] w-full" data-testid="health-trend">
                <ResponsiveContainer width="100%" height={140}>
                  <LineChart data={points}>
                    <CartesianGrid strokeDasharray="3 3" stroke="var(--color-border)" />
                    <XAxis
                      dataKey="at"
                      ticks={ticks}
                      tickFormatter={(at: number) => points[at]?.date ?? ""}
                      stroke="var(--color-muted-foreground)"
                      fontSize={12}
                    />
                    <YAxis domain={[0, 100]} interval={0} stroke="var(--color-muted-foreground)" fontSize={12} width={32} />
                    <ChartTooltip
                      labelFormatter={(at) => points[Number(at)]?.date ?? ""}
                      contentStyle={{ background: "var(--color-card)", border: "1px solid var(--color-border)" }}
                      labelStyle={{ color: "var(--color-foreground)" }}
                      itemStyle={{ color: "var(--color-foreground)" }}
                    />
                    <Line type="monotone" dataKey="score" name="Composite" stroke="var(--color-bitcoin)" strokeWidth={2} dot={false} />
                  </LineChart>
                </ResponsiveContainer>
              </div>
            ) : (
              <p className="text-sm text-muted-foreground">Not enough history yet — recompute over time to build a trend.</p>
            )}
          </CardContent>
        </Card>
      </div>
      <NodeCard health={health} />
      <Card>
        <CardHeader>
          <CardTitle>Dimensions</CardTitle>
          <CardDescription>Weighted by relevance; missing dimensions (e.g. no node/Lightning) redistribute weight.</CardDescription>
        </CardHeader>
        <CardContent>
          <div className="grid gap-4 sm:grid-cols-2">
            {(health?.dimensions ?? []).map((d) => (
              <div key={d.key} className="space-y-1.5" data-testid="dimension">
                <div className="flex justify-between gap-2 text-sm">
                  <span>{DIMENSION_LABELS[d.key] ?? d.key}</span>
                  <span className="tabular-nums text-muted-foreground">
                    {d.score} · weight {Math.round(d.weight)}%
                  </span>
                </div>
                <Progress value={d.score} aria-label={DIMENSION_LABELS[d.key] ?? d.key} />
              </div>
            ))}
          </div>
        </CardContent>
      </Card>
    </div>
  );
}
