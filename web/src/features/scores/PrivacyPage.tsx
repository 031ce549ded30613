import type { ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { EyeOff } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Progress } from "@/components/ui/progress";
import { useCoinDistribution } from "@/hooks/useCoins";
import { getNodeStatus, listNodeConfigs } from "@/features/nodes/api";
import { errorText } from "@/host/bridge";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { getPrivacyDashboard, getPrivacyScore, SCORE_KEYS, type PrivacyDashboard } from "./api";
import { ActionRows, ScoreCard } from "./scoreParts";

const SCRIPT_NAMES: Record<string, string> = {
  p2wpkh: "Native SegWit (P2WPKH)",
  p2wsh: "Native SegWit script (P2WSH)",
  p2tr: "Taproot (P2TR)",
  p2sh: "P2SH / wrapped SegWit",
  p2pkh: "Legacy (P2PKH)",
  unknown: "Unknown",
};
const LEVEL_NAMES: Record<string, string> = {
  "n/a": "Not enough coins",
  fragmented: "Fragmented",
  concentrated: "Concentrated",
  balanced: "Balanced",
};

const scriptName = (script: string) => SCRIPT_NAMES[script] ?? script;
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
export const shortAddress = (a: string) => (a.length > 20 ? `${a.slice(0, 10)}…${a.slice(-8)}` : a);

function Fact({ caption, value, children }: { caption: string; value: ReactNode; children: ReactNode }) {
  return (
    <Card data-testid="privacy-fact">
      <CardContent className="space-y-2 pt-6">
        <p className="text-xs uppercase tracking-wide text-muted-foreground">{caption}</p>
        <p className="text-2xl font-semibold tabular-nums">{value}</p>
        <div className="space-y-1 text-sm text-muted-foreground">{children}</div>
      </CardContent>
    </Card>
  );
}

function NodeFact() {
  const configs = useQuery({ queryKey: [QK.nodeConfigs], queryFn: listNodeConfigs });
  const hasCore = (configs.data ?? []).some((c) => c.kind === "bitcoin_core_rpc" && c.enabled);
  const status = useQuery({ queryKey: [QK.nodeStatus], queryFn: getNodeStatus, enabled: hasCore });
  if (!hasCore)
    return (
      <Fact caption="Bitcoin Core node" value="Not set up">
        <p>No Bitcoin Core RPC configured. Add one in Node.</p>
      </Fact>
    );
  const core = status.data?.core;
  const value = status.isPending ? "Checking…" : core ? "Reachable" : "Unreachable";
  return (
    <Fact caption="Bitcoin Core node" value={value}>
      {core ? (
        <p>
          height {core.blocks.toLocaleString()} · {core.connections_in + core.connections_out} peers · {core.chain}
        </p>
      ) : status.isPending ? null : (
        <p>Couldn't reach your saved Bitcoin Core RPC connection. See Health Score for the error.</p>
      )}
    </Fact>
  );
}

function DashboardCards({ dashboard }: { dashboard: PrivacyDashboard }) {
  const format = useFormatAmount();
  const distribution = useCoinDistribution();
  const buckets = (distribution.data?.by_size ?? []).filter((b) => b.count > 0);
  const { reuse, consolidation, sync_source: source, script_mix: mix } = dashboard;
  return (
    <div className="grid gap-4 md:grid-cols-2 lg:grid-cols-3">
      <Fact caption="UTXOs" value={plural(dashboard.utxo_count, "coin", "coins")}>
        <p>
          {format(dashboard.total_sats)} across {plural(dashboard.wallet_count, "active wallet", "active wallets")}.
        </p>
        {buckets.length > 0 ? <p>{buckets.map((b) => `${b.bucket} ${b.count}`).join(" · ")}</p> : null}
      </Fact>
      <Fact caption="Script types" value={mix.length === 1 ? scriptName(mix[0].script) : `${mix.length} types`}>
        <p>
          {mix.length === 1
            ? "Every coin uses one script type, so spending them together doesn't reveal a mix."
            : "Mixed script types in one transaction make your inputs easier to group."}
        </p>
        {mix.map((m) => (
          <p key={m.script}>
            {scriptName(m.script)}: {m.count}
          </p>
        ))}
      </Fact>
      <Fact
        caption="Address reuse"
        value={reuse.reused_addresses === 0 ? "None" : plural(reuse.reused_addresses, "address", "addresses")}
      >
        <p>
          {reuse.reused_addresses === 0
            ? "No address holds more than one coin right now. Spent history isn't kept, so past reuse can't be checked."
            : `${reuse.coins_on_reused_addresses} coins sit on addresses that received more than once, which links those payments together.`}
        </p>
        {reuse.worst.map((w) => (
          <p key={w.address} className="font-mono text-xs">
            {shortAddress(w.address)} · {w.coins} coins
          </p>
        ))}
      </Fact>
      <Fact caption="Consolidation risk" value={LEVEL_NAMES[consolidation.level] ?? consolidation.level}>
        <p>{consolidation.detail}</p>
      </Fact>
      <Fact caption="Sync source" value={source.configured ? "Electrum" : "Not set up"}>
        <p>{source.note}</p>
        {source.configured ? (
          // Only the host (a long name or an onion address) breaks anywhere; the words around it break
          // between words.
          <p className="font-mono text-xs">
            <span className="break-all">{source.host}</span>:{source.port} · {source.use_tls ? "TLS" : "no TLS"}
            {source.last_connected_at
              ? ` · last connected ${new Date(source.last_connected_at).toLocaleString()}`
              : " · never connected"}
          </p>
        ) : null}
      </Fact>
      <NodeFact />
    </div>
  );
}

export default function PrivacyPage() {
  const dashboard = useQuery({ queryKey: [SCORE_KEYS.privacyDashboard], queryFn: getPrivacyDashboard });
  const score = useQuery({ queryKey: [SCORE_KEYS.privacyScore], queryFn: getPrivacyScore });
  const report = score.data;
  const actions = report?.recommended_actions ?? [];
  return (
    <div className="space-y-6">
      <PageHeader title="Privacy" description="What your own wallet data reveals." />
      {dashboard.isError ? (
        <p role="alert" className="text-sm text-destructive">
          Couldn't load privacy metrics: {errorText(dashboard.error)}
        </p>
      ) : dashboard.data ? (
        dashboard.data.utxo_count === 0 ? (
          <Card>
            <CardContent className="pt-6 text-sm text-muted-foreground">
              No unspent coins in your unarchived wallets yet. Sync a wallet to see UTXO, script-type and address-reuse
              metrics.
            </CardContent>
          </Card>
        ) : (
          <DashboardCards dashboard={dashboard.data} />
        )
      ) : null}
      <div className="grid gap-4 lg:grid-cols-3">
        <ScoreCard title="Privacy Score" score={report?.score} icon={<EyeOff className="h-8 w-8" aria-hidden />} />
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>Breakdown</CardTitle>
            <CardDescription>Address reuse, common-input-ownership exposure, KYC taint, change hygiene, coin merges.</CardDescription>
          </CardHeader>
          <CardContent className="space-y-3">
            {(report?.factors ?? []).map((f) => (
              <div key={f.key} className="space-y-1">
                <div className="flex justify-between gap-4 text-sm">
                  <span>{f.label}</span>
                  <span className="tabular-nums">
                    {f.points}/{f.max_points}
                  </span>
                </div>
                <Progress value={(f.points / Math.max(f.max_points, 1)) * 100} aria-label={f.label} />
                <p className="text-xs text-muted-foreground">{f.detail}</p>
              </div>
            ))}
          </CardContent>
        </Card>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Recommended actions</CardTitle>
        </CardHeader>
        <CardContent>
          {actions.length === 0 ? (
            <p className="text-sm text-muted-foreground">No privacy leaks detected in your recorded data.</p>
          ) : (
            <ActionRows actions={actions} showPoints={false} />
          )}
        </CardContent>
      </Card>
    </div>
  );
}
