import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Plus, Server, Zap } from "lucide-react";
import {
  getExplorerHeight,
  getFeeEstimates,
  getNodeStatus,
  listNodeConfigs,
  type FeeEstimates,
  type NodeConfig,
  type NodeStatus,
} from "./api";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { PageHeader } from "@/components/PageHeader";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Progress } from "@/components/ui/progress";
import { crossCheckText, formFor, NEW_FORM, type FormState } from "./connections";
import { ConnectionsCard } from "./ConnectionsCard";
import { EditConnectionDialog } from "./EditConnectionDialog";

function feeDescription(fees: FeeEstimates | undefined): string {
  let text = `Source: ${fees?.source ?? "—"}`;
  if (fees?.source === "none" && fees.explorer_status === "disabled") {
    text += " · no local estimate, and the public explorer is off (Settings)";
  }
  if (fees?.explorer_status.startsWith("error")) text += ` · explorer ${fees.explorer_status}`;
  return text;
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 text-sm">
      <span className="text-muted-foreground">{label}</span>
      <span className="text-right">{children}</span>
    </div>
  );
}

function FeeTile({ value, label }: { value: string; label: string }) {
  return (
    <div className="rounded-md border p-3 text-center" data-testid="fee-tile">
      <div className="text-lg font-semibold tabular-nums">{value}</div>
      <div className="text-xs text-muted-foreground">{label}</div>
    </div>
  );
}

function StatusCards({ status }: { status: NodeStatus | undefined }) {
  const core = status?.core;
  const electrum = status?.electrum;
  return (
    <div className="grid gap-4 md:grid-cols-2">
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            <Server className="h-4 w-4" /> Bitcoin Core
          </CardTitle>
        </CardHeader>
        <CardContent className="space-y-2">
          {core ? (
            <>
              <Row label="Chain">{core.chain}</Row>
              <Row label="Sync">
                {core.blocks.toLocaleString()} / {core.headers.toLocaleString()}
              </Row>
              <Progress value={(core.verification_progress ?? 0) * 100} />
              <Row label="Peers">
                {core.connections_in} in / {core.connections_out} out
              </Row>
              <Row label="Pruned">{core.is_pruned ? `yes (from ${core.prune_height})` : "no"}</Row>
              <Row label="Tor reachable">{core.network_reachable_via_tor ? "yes" : "no"}</Row>
              <Row label="Mempool">{core.mempool_tx_count.toLocaleString()} txs</Row>
            </>
          ) : (
            <p className="text-sm text-muted-foreground">No Bitcoin Core node connected.</p>
          )}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            <Zap className="h-4 w-4" /> Electrum
          </CardTitle>
        </CardHeader>
        <CardContent className="space-y-2">
          {electrum ? (
            <>
              <Row label="Server">{electrum.server_version}</Row>
              <Row label="Protocol">{electrum.protocol_version}</Row>
              <Row label="Tip height">
                <span className="tabular-nums">{electrum.tip_height.toLocaleString()}</span>
              </Row>
            </>
          ) : (
            <p className="text-sm text-muted-foreground">No Electrum server connected.</p>
          )}
        </CardContent>
      </Card>
    </div>
  );
}

function CrossCheckCard({ status }: { status: NodeStatus | undefined }) {
  const height = useQuery({ queryKey: [QK.explorerHeight], queryFn: getExplorerHeight });
  let body: React.ReactNode = null;
  if (height.data && !height.data.enabled) {
    body = (
      <p className="text-sm text-muted-foreground">
        Disabled. The public explorer is off, so nothing is requested. Turn it on in Settings to compare.
      </p>
    );
  } else if (height.data?.error) {
    body = <p className="text-sm text-destructive">Explorer unreachable: {height.data.error}</p>;
  } else if (height.data) {
    body = <p className="text-sm">{crossCheckText(height.data.height, status)}</p>;
  } else if (height.error) {
    body = <p className="text-sm text-destructive">Explorer unreachable: {errorText(height.error)}</p>;
  }
  return (
    <Card>
      <CardHeader>
        <CardTitle>Chain tip cross-check</CardTitle>
        <CardDescription>Compares your Bitcoin Core height with the optional public explorer.</CardDescription>
      </CardHeader>
      <CardContent>{body}</CardContent>
    </Card>
  );
}

function FeeCard() {
  const fees = useQuery({ queryKey: [QK.feeEstimates], queryFn: getFeeEstimates });
  const data = fees.data;
  const rate = (v: number | null) => (v === null ? "—" : String(v));
  return (
    <Card>
      <CardHeader>
        <CardTitle>Fee estimates</CardTitle>
        <CardDescription>{feeDescription(data)}</CardDescription>
      </CardHeader>
      <CardContent>
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-3 lg:grid-cols-6">
          {data?.public_estimate ? (
            <>
              <FeeTile value={rate(data.public_estimate.fastest_fee)} label="Fastest sat/vB" />
              <FeeTile value={rate(data.public_estimate.half_hour_fee)} label="30 min sat/vB" />
              <FeeTile value={rate(data.public_estimate.hour_fee)} label="1 hour sat/vB" />
              <FeeTile value={rate(data.public_estimate.economy_fee)} label="Economy sat/vB" />
              <FeeTile value={rate(data.public_estimate.minimum_fee)} label="Minimum sat/vB" />
            </>
          ) : (
            data?.core_estimates.map((e) => (
              <FeeTile
                key={e.target_blocks}
                value={e.sat_per_vb === null ? "—" : e.sat_per_vb.toFixed(1)}
                label={`${e.target_blocks} block${e.target_blocks === 1 ? "" : "s"}`}
              />
            ))
          )}
        </div>
      </CardContent>
    </Card>
  );
}

export default function NodePage() {
  const configs = useQuery({ queryKey: [QK.nodeConfigs], queryFn: listNodeConfigs });
  const status = useQuery({ queryKey: [QK.nodeStatus], queryFn: getNodeStatus, refetchInterval: 15_000 });
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<NodeConfig | null>(null);
  const [initial, setInitial] = useState<FormState>(NEW_FORM);

  const openNew = () => {
    setEditing(null);
    setInitial({ ...NEW_FORM });
    setDialogOpen(true);
  };
  const openEdit = (config: NodeConfig) => {
    setEditing(config);
    setInitial(formFor(config));
    setDialogOpen(true);
  };

  return (
    <div className="space-y-6">
      <PageHeader
        title="Node"
        description="Connect Bitcoin Core for node health and an Electrum server to sync wallets."
        actions={
          <Button onClick={openNew}>
            <Plus /> Add connection
          </Button>
        }
      />
      <StatusCards status={status.data} />
      <CrossCheckCard status={status.data} />
      <FeeCard />
      <ConnectionsCard all={configs.data ?? []} onEdit={openEdit} />
      <EditConnectionDialog open={dialogOpen} onOpenChange={setDialogOpen} editing={editing} initial={initial} />
    </div>
  );
}
