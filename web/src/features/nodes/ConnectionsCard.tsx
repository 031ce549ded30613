import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Check, X } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { ErrorLine } from "@/components/ErrorLine";
import { Badge } from "@/components/ui/badge";
import { Button, buttonVariants } from "@/components/ui/button";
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
import { Spinner } from "@/components/ui/spinner";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { Tip } from "@/components/ui/tooltip";
import { timeAgo } from "@/lib/format";
import { cn } from "@/lib/utils";
import { archiveNodeConfig, setPrimaryNode, testNodeConnection, type NodeConfig } from "./api";
import { CORE, duplicateIds, primaryIds } from "./connections";
import { invalidateAll } from "@/lib/queryClient";

/** Testing a connection (remembering each one's last outcome) and making one the primary of its kind. */
function useConnectionActions() {
  const client = useQueryClient();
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
  return { test, promote, outcomes };
}

/** The saved connections, archived ones on request, each with its test, primary and archive buttons. */
export function ConnectionsCard({ all, onEdit }: { all: NodeConfig[]; onEdit: (config: NodeConfig) => void }) {
  const [showArchived, setShowArchived] = useState(false);
  const { test, promote, outcomes } = useConnectionActions();
  const enabledCount = all.filter((c) => c.enabled).length;
  const archivedCount = all.length - enabledCount;
  const shown = showArchived ? all : all.filter((c) => c.enabled);
  const primaries = primaryIds(all);
  const duplicates = duplicateIds(all);
  return (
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
              onEdit={() => onEdit(config)}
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
      <button type="button" className="flex-1 text-left" onClick={onEdit}>
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium">
            <span className="sr-only">Edit connection </span>
            {config.label}
          </span>
          <Badge variant="outline">{config.kind === CORE ? "Core RPC" : "Electrum"}</Badge>
          {primary ? <Badge variant="success">Primary</Badge> : null}
          {config.third_party ? (
            <Tip label="Someone else runs this server. It sees the addresses Pelto syncs and your IP address.">
              <Badge variant="warning">third-party</Badge>
            </Tip>
          ) : null}
          {!config.enabled ? <Badge variant="muted">archived</Badge> : null}
          {duplicate ? (
            <Tip label="Another saved connection uses the same host and port">
              <Badge variant="muted">duplicate</Badge>
            </Tip>
          ) : null}
        </div>
        <div className="text-xs text-muted-foreground">
          {config.host}:{config.port} · last connected {timeAgo(config.last_connected_at)}
        </div>
      </button>
      <div className="flex flex-wrap items-center gap-2">
        <ArchiveButton config={config} />
        {canPromote ? (
          <Tip label="This connection passed its test. Use it for status, fees, the health score and sync.">
            <Button variant="outline" size="sm" disabled={promoting} onClick={onPromote}>
              Use as primary
            </Button>
          </Tip>
        ) : config.enabled ? (
          // The button's room, kept while it is not offered: the buttons beside it stay where they are when
          // it comes after a test or goes once it was pressed, so none lands under the pointer. Its label is
          // drawn by the style sheet, so the page's text holds it only where the button is.
          <span
            aria-hidden
            className={cn(buttonVariants({ variant: "outline", size: "sm" }), "invisible before:content-['Use_as_primary']")}
          />
        ) : null}
        {config.enabled ? (
          // Before any test, the room its mark takes (16 px and the 8 px gap) is padding, half each side, so
          // the button keeps its width when the mark comes and the buttons beside it stay where they are.
          <Button variant="secondary" size="sm" className={cn(outcome === undefined && "px-6")} disabled={testing} onClick={onTest}>
            {outcome === true ? <Check className="text-success" aria-label="passed" /> : null}
            {outcome === false ? <X className="text-destructive" aria-label="failed" /> : null}
            Test connection
          </Button>
        ) : null}
      </div>
    </div>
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
          <ErrorLine message={error} />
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
