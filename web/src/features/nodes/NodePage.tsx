import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Check, Plus, Server, X, Zap } from "lucide-react";
import {
  archiveNodeConfig,
  getExplorerHeight,
  getFeeEstimates,
  getNodeStatus,
  listNodeConfigs,
  setPrimaryNode,
  testNodeConnection,
  type FeeEstimates,
  type NodeConfig,
  type NodeStatus,
} from "./api";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { PageHeader } from "@/components/PageHeader";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { Label } from "@/components/ui/label";
import { Progress } from "@/components/ui/progress";
import { Spinner } from "@/components/ui/spinner";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { timeAgo } from "@/lib/format";
import { cn } from "@/lib/utils";
import {
  CORE,
  crossCheckText,
  duplicateIds,
  formFor,
  NEW_FORM,
  primaryIds,
  type FormState,
} from "./connections";
import { EditConnectionDialog } from "./EditConnectionDialog";
import { invalidateAll } from "./invalidate";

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
                label={`${e.target_blocks} blocks`}
              />
            ))
          )}
        </div>
      </CardContent>
    </Card>
  );
}

function ArchiveButton({ config }: { config: NodeConfig }) {
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const archiving = config.enabled;
  const mutation = useMutation({
    mutationFn: () => archiveNodeConfig(config.id, archiving),
    onSuccess: () => {
      invalidateAll(client, [QK.nodeConfigs, QK.nodeStatus, QK.feeEstimates]);
      setOpen(false);
    },
    onError: (e) => setError(errorText(e)),
  });
  const word = archiving ? "Archive" : "Unarchive";
  return (
    <>
      <Button
        variant="ghost"
        size="sm"
        title={archiving ? "Archive connection" : "Unarchive connection"}
        onClick={() => {
          setError(null);
          setOpen(true);
        }}
      >
        {word}
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>
              {word} “{config.label}”?
            </DialogTitle>
            <DialogDescription>
              {archiving
                ? 'Pelto will stop using this connection for status, fee estimates, the health score and sync, and it can no longer be the primary. Nothing is deleted, and you can bring it back anytime with the "Show archived" switch.'
                : "This connection will appear in the list again and can be tested and chosen as primary. It will not become primary on its own."}
            </DialogDescription>
          </DialogHeader>
          {error ? <p className="text-sm text-destructive">{error}</p> : null}
          <DialogFooter>
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button
              variant={archiving ? "destructive" : "default"}
              disabled={mutation.isPending}
              onClick={() => mutation.mutate()}
            >
              {mutation.isPending ? <Spinner /> : null}
              {word}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}

function ConnectionRow({
  config,
  primary,
  duplicate,
  onEdit,
  testing,
  onTest,
  outcome,
  promoting,
  onPromote,
}: {
  config: NodeConfig;
  primary: boolean;
  duplicate: boolean;
  onEdit: () => void;
  testing: boolean;
  onTest: () => void;
  outcome: boolean | undefined;
  promoting: boolean;
  onPromote: () => void;
}) {
  const canPromote = config.enabled && !primary && config.last_connected_at !== null;
  return (
    <div
      className={cn("flex flex-col gap-2 border-b py-3 last:border-b-0 md:flex-row md:items-center", !config.enabled && "opacity-60")}
      data-testid="connection-row"
    >
      <button type="button" title="Click to edit this connection" className="flex-1 text-left" onClick={onEdit}>
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium">{config.label}</span>
          <Badge variant="outline">{config.kind === CORE ? "Core RPC" : "Electrum"}</Badge>
          {primary ? <Badge variant="success">Primary</Badge> : null}
          {config.third_party ? (
            <Badge
              variant="warning"
              title="Someone else runs this server. It sees the addresses Pelto syncs and your IP address."
            >
              third-party
            </Badge>
          ) : null}
          {!config.enabled ? <Badge variant="muted">archived</Badge> : null}
          {duplicate ? (
            <Badge variant="muted" title="Another saved connection uses the same host and port">
              duplicate
            </Badge>
          ) : null}
        </div>
        <div className="text-xs text-muted-foreground">
          {config.host}:{config.port} · last connected {timeAgo(config.last_connected_at)}
        </div>
      </button>
      <div className="flex flex-wrap items-center gap-2">
        <ArchiveButton config={config} />
        {canPromote ? (
          <Button
            variant="outline"
            size="sm"
            disabled={promoting}
            title="This connection passed its test. Use it for status, fees, the health score and sync."
            onClick={onPromote}
          >
            Use as primary
          </Button>
        ) : null}
        {config.enabled ? (
          <Button variant="secondary" size="sm" disabled={testing} onClick={onTest}>
            {outcome === true ? <Check className="text-success" aria-label="passed" /> : null}
            {outcome === false ? <X className="text-destructive" aria-label="failed" /> : null}
            Test connection
          </Button>
        ) : null}
      </div>
    </div>
  );
}

export default function NodePage() {
  const client = useQueryClient();
  const configs = useQuery({ queryKey: [QK.nodeConfigs], queryFn: listNodeConfigs });
  const status = useQuery({ queryKey: [QK.nodeStatus], queryFn: getNodeStatus, refetchInterval: 15_000 });
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<NodeConfig | null>(null);
  const [initial, setInitial] = useState<FormState>(NEW_FORM);
  const [showArchived, setShowArchived] = useState(false);
  const [outcomes, setOutcomes] = useState<Record<string, boolean>>({});

  const test = useMutation({
    mutationFn: (id: string) => testNodeConnection(id),
    onSuccess: (_ok, id) => {
      setOutcomes((o) => ({ ...o, [id]: true }));
      invalidateAll(client, [QK.nodeConfigs, QK.nodeStatus]);
    },
    onError: (_e, id) => setOutcomes((o) => ({ ...o, [id]: false })),
  });
  const promote = useMutation({
    mutationFn: (config: NodeConfig) => setPrimaryNode(config.id),
    onSuccess: (_r, config) => {
      invalidateAll(client, [QK.nodeConfigs, QK.nodeStatus, QK.feeEstimates]);
      const what = config.kind === CORE ? "Bitcoin Core node" : "Electrum server";
      toast({ title: "Primary updated", description: `${config.label} is now the primary ${what}`, variant: "success" });
    },
    onError: (e) => toast({ title: "Could not set primary", description: errorText(e), variant: "destructive" }),
  });

  const all = configs.data ?? [];
  const enabledCount = all.filter((c) => c.enabled).length;
  const archivedCount = all.length - enabledCount;
  const shown = showArchived ? all : all.filter((c) => c.enabled);
  const primaries = primaryIds(all);
  const duplicates = duplicateIds(all);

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
      <Card>
        <CardHeader>
          <div className="flex items-center justify-between gap-4">
            <CardTitle>Connections</CardTitle>
            <div className="flex items-center gap-2">
              <Switch id="show-archived" checked={showArchived} onCheckedChange={setShowArchived} />
              <Label htmlFor="show-archived">
                Show archived{archivedCount > 0 ? ` (${archivedCount})` : ""}
              </Label>
            </div>
          </div>
          <CardDescription>
            Pelto uses one primary connection of each type for status, fee estimates, the health score and wallet
            sync. Test a connection, then choose Use as primary. Without a choice, the oldest saved connection of a
            type is used.
          </CardDescription>
        </CardHeader>
        <CardContent>
          {all.length === 0 ? (
            <p className="text-sm text-muted-foreground">No connections configured yet.</p>
          ) : shown.length === 0 ? (
            <p className="text-sm text-muted-foreground">
              No active connections. Turn on Show archived to see the {archivedCount} archived.
            </p>
          ) : (
            shown.map((config) => (
              <ConnectionRow
                key={config.id}
                config={config}
                primary={primaries.has(config.id)}
                duplicate={duplicates.has(config.id)}
                onEdit={() => openEdit(config)}
                testing={test.isPending}
                onTest={() => test.mutate(config.id)}
                outcome={outcomes[config.id]}
                promoting={promote.isPending}
                onPromote={() => promote.mutate(config)}
              />
            ))
          )}
        </CardContent>
      </Card>
      <EditConnectionDialog open={dialogOpen} onOpenChange={setDialogOpen} editing={editing} initial={initial} />
    </div>
  );
}
