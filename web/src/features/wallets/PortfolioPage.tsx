import { useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Plus, RefreshCw } from "lucide-react";
import { Cell, Pie, PieChart, ResponsiveContainer, Tooltip as ChartTooltip } from "recharts";
import { getTaxReadiness } from "@/api/coins";
import { QK } from "@/api/queryKeys";
import { listNodeConfigs } from "@/features/nodes/api";
import { syncWallet } from "@/features/sync/api";
import { listWalletBalances, listWallets, portfolioSummary, snapshotWallets, type Wallet, type WalletBalance } from "./api";
import { errorText } from "@/host/bridge";
import { ArchiveWalletButton } from "./ArchiveWalletButton";
import { PageHeader } from "@/components/PageHeader";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Label } from "@/components/ui/label";
import { Skeleton } from "@/components/ui/skeleton";
import { Switch } from "@/components/ui/switch";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { toast } from "@/components/ui/toast-store";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { fiatValue, formatAmount, formatFiat, timeAgo } from "@/lib/format";
import { usePrefsStore } from "@/stores/prefs";
import { parsePublicServerError } from "@/stores/publicServer";
import { useUiStore } from "@/stores/ui";
import { GettingStarted } from "./ImportHelp";
import { WalletDetailsDialog } from "./WalletDetailsDialog";
import { custodyColor, custodyLabel, riskVariant } from "./walletDisplay";

// Chart tooltips in the page's dark theme (the chart library's own are light grey on white).
const CHART_TOOLTIP = {
  content: {
    backgroundColor: "var(--color-popover)",
    border: "1px solid var(--color-border)",
    borderRadius: "var(--radius-md)",
    color: "var(--color-popover-foreground)",
    fontSize: "0.75rem",
  },
  item: { color: "var(--color-popover-foreground)" },
  label: { color: "var(--color-muted-foreground)" },
};

const SNAPSHOT_TIP = "Last-known balance from an imported letter. Sync to refresh.";
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export default function PortfolioPage() {
  const [showArchived, setShowArchived] = useState(false);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const setAddWalletOpen = useUiStore((s) => s.setAddWalletOpen);
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const fiatPricePerBtc = usePrefsStore((s) => s.fiatPricePerBtc);
  const fmt = useFormatAmount();
  const navigate = useNavigate();
  const queryClient = useQueryClient();

  const summary = useQuery({
    queryKey: [QK.portfolioSummary],
    queryFn: portfolioSummary,
  });
  const snapshots = useQuery({
    queryKey: [QK.snapshotWallets],
    queryFn: snapshotWallets,
  });
  const tax = useQuery({ queryKey: [QK.taxReadiness], queryFn: getTaxReadiness });
  const wallets = useQuery({ queryKey: [QK.wallets, showArchived], queryFn: () => listWallets(showArchived) });
  const balances = useQuery({
    queryKey: [QK.portfolioSummary, QK.walletBalances, showArchived],
    queryFn: () => listWalletBalances(showArchived),
  });
  const nodes = useQuery({ queryKey: ["node-configs"], queryFn: listNodeConfigs });

  const [syncingId, setSyncingId] = useState<string | null>(null);
  const sync = useMutation({
    mutationFn: (id: string) => syncWallet(id),
    onMutate: (id) => setSyncingId(id),
    onSettled: () => setSyncingId(null),
    onSuccess: (r) => {
      for (const key of [QK.wallets, QK.portfolioSummary, QK.snapshotWallets]) {
        void queryClient.invalidateQueries({ queryKey: [key] });
      }
      const parts: string[] = [];
      if (r.new_utxos > 0) parts.push(plural(r.new_utxos, "new coin"));
      if (r.new_transactions > 0) parts.push(plural(r.new_transactions, "new transaction"));
      toast({ title: "Sync complete", description: parts.length ? parts.join(", ") : "No new activity", variant: "success" });
    },
    onError: (e, id) => {
      // A server run by someone else needs the user's agreement first; once given, the same sync runs again.
      if (parsePublicServerError(e, () => sync.mutate(id))) return;
      toast({ title: "Sync failed", description: errorText(e), variant: "destructive" });
    },
  });

  const balanceMap = new Map<string, WalletBalance>((balances.data ?? []).map((b) => [b.wallet_id, b]));
  const list: Wallet[] = wallets.data ?? [];
  const active = list.filter((w) => !w.archived);

  const header = (actions?: ReactNode) => (
    <PageHeader title="Portfolio" description="Every watch-only wallet, and what it holds." actions={actions} />
  );

  if (wallets.isSuccess && !showArchived && active.length === 0) {
    return (
      <>
        {header()}
        <GettingStarted onAdd={() => setAddWalletOpen(true)} />
      </>
    );
  }

  const noServer = nodes.isSuccess && !nodes.data.some((n) => n.kind === "electrum" && n.enabled === true);
  const snapshotList = snapshots.data ?? [];
  const taxNote = tax.isSuccess && tax.data.total_utxos > 0 && !tax.data.ready;
  const total = summary.data?.total_sats ?? 0;
  const slices = (summary.data?.by_custody_type ?? []).filter((g) => g.total_sats > 0);

  function balanceCell(w: Wallet) {
    const b = balanceMap.get(w.id);
    if (!b) return <span>…</span>;
    if (!b.is_snapshot) return <span>{fmt(b.balance_sats)}</span>;
    return (
      <Tooltip>
        <TooltipTrigger asChild>
          <span>{fmt(b.balance_sats)}*</span>
        </TooltipTrigger>
        <TooltipContent>{SNAPSHOT_TIP}</TooltipContent>
      </Tooltip>
    );
  }

  function nameButton(w: Wallet, tooltip: boolean) {
    const button = (
      <button type="button" className="text-left font-medium hover:underline" onClick={() => setDetailsId(w.id)}>
        {w.name}
      </button>
    );
    if (!tooltip) return button;
    return (
      <Tooltip>
        <TooltipTrigger asChild>{button}</TooltipTrigger>
        <TooltipContent>Show wallet details</TooltipContent>
      </Tooltip>
    );
  }

  function actions(w: Wallet) {
    return (
      <div className="flex items-center justify-end gap-1">
        {!w.archived && w.source_type !== "manual" && (
          <Button variant="ghost" size="sm" disabled={sync.isPending} onClick={() => sync.mutate(w.id)}>
            <RefreshCw className={syncingId === w.id ? "animate-spin" : undefined} /> Sync
          </Button>
        )}
        <ArchiveWalletButton wallet={w} />
      </div>
    );
  }

  const dot = (w: Wallet) => (
    <span className="inline-block h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: custodyColor(w.custody_type) }} />
  );
  const archivedBadge = (w: Wallet) => w.archived && <Badge variant="muted">archived</Badge>;
  const details = list.find((w) => w.id === detailsId);

  return (
    <>
      {header(
        <div className="flex items-center gap-4">
          <div className="flex items-center gap-2">
            <Switch id="show-archived" checked={showArchived} onCheckedChange={setShowArchived} />
            <Label htmlFor="show-archived">Show archived</Label>
          </div>
          <Button onClick={() => setAddWalletOpen(true)}>
            <Plus /> Add wallet
          </Button>
        </div>,
      )}

      {noServer && (
        <Card className="border-warning/40">
          <CardContent className="flex flex-wrap items-center justify-between gap-3 pt-6">
            <div>
              <p className="font-medium">Your wallets can't sync yet.</p>
              <p className="text-sm text-muted-foreground">
                Pelto syncs through an Electrum server: your own, or a public one if you don't run a node. A public
                server sees your addresses; the Node page explains the trade-off.
              </p>
            </div>
            <Button variant="outline" onClick={() => navigate("/node")}>
              Set up a server
            </Button>
          </CardContent>
        </Card>
      )}

      {(snapshotList.length > 0 || taxNote) && (
        <div className="space-y-1 text-xs text-muted-foreground">
          {snapshotList.length > 0 && (
            <p>
              {snapshotList.length} wallet{snapshotList.length === 1 ? " shows" : "s show"} a last-known balance from an
              imported letter ({snapshotList.map((s) => `${s.name}, as of ${s.as_of.slice(0, 10)}`).join("; ")}).
              Connect a server in Node, then sync, to refresh.
            </p>
          )}
          {taxNote && (
            <p>
              Cost basis is missing for {tax.data.missing} of {tax.data.total_utxos} coin
              {tax.data.total_utxos === 1 ? "" : "s"}. Add it in Coins.
            </p>
          )}
        </div>
      )}

      <div className="grid gap-4 md:grid-cols-3">
        <Card className="md:col-span-2">
          <CardHeader>
            <CardTitle>Total holdings</CardTitle>
          </CardHeader>
          <CardContent className="space-y-2">
            {summary.isError ? (
              <p className="text-destructive">Couldn't load holdings: {errorText(summary.error)}</p>
            ) : summary.isSuccess ? (
              <p className="text-3xl font-semibold tabular-nums" data-testid="total-holdings">
                {fmt(total)}
              </p>
            ) : (
              <Skeleton className="h-9 w-48" />
            )}
            <p className="text-sm text-muted-foreground">
              {fiatPricePerBtc
                ? formatFiat(fiatValue(total, fiatPricePerBtc), fiatCurrency)
                : "Set an exchange rate in Settings to see fiat value"}
            </p>
            <div className="flex flex-wrap gap-2">
              {(summary.data?.by_risk_level ?? []).map((g) => (
                <Badge key={g.risk_level} variant={riskVariant(g.risk_level)}>
                  {g.risk_level}: {formatAmount(g.total_sats, "btc", 4)}
                </Badge>
              ))}
            </div>
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle>By custody type</CardTitle>
          </CardHeader>
          <CardContent>
            {slices.length === 0 ? (
              <p className="text-sm text-muted-foreground">No balances yet.</p>
            ) : (
              <div className="h-[140px] w-full">
                <ResponsiveContainer width="100%" height={140}>
                  <PieChart>
                    <Pie
                      data={slices}
                      dataKey="total_sats"
                      nameKey="custody_type"
                      innerRadius={35}
                      outerRadius={60}
                      paddingAngle={slices.length > 1 ? 2 : 0}
                      stroke="none"
                    >
                      {slices.map((g) => (
                        <Cell key={g.custody_type} fill={custodyColor(g.custody_type)} />
                      ))}
                    </Pie>
                    <ChartTooltip
                      formatter={(v, name) => [formatAmount(Number(v), "btc", 4), custodyLabel(String(name))]}
                      contentStyle={CHART_TOOLTIP.content}
                      itemStyle={CHART_TOOLTIP.item}
                      labelStyle={CHART_TOOLTIP.label}
                    />
                  </PieChart>
                </ResponsiveContainer>
              </div>
            )}
          </CardContent>
        </Card>
      </div>

      <Card>
        <CardHeader>
          <CardTitle>Wallets</CardTitle>
        </CardHeader>
        <CardContent>
          {wallets.isError ? (
            <p className="text-destructive">Couldn't load wallets: {errorText(wallets.error)}</p>
          ) : !wallets.isSuccess ? (
            <div className="space-y-2">
              <Skeleton className="h-8 w-full" />
              <Skeleton className="h-8 w-full" />
            </div>
          ) : (
            <>
              <ul className="space-y-3 md:hidden">
                {list.map((w) => (
                  <li key={w.id} className="rounded-md border p-3">
                    <div className="flex items-center gap-2">
                      {dot(w)}
                      {nameButton(w, false)}
                      {archivedBadge(w)}
                    </div>
                    <div className="mt-1 flex items-center justify-between text-sm">
                      <span className="whitespace-nowrap tabular-nums">{balanceCell(w)}</span>
                      <Badge variant={riskVariant(w.risk_level)}>{w.risk_level}</Badge>
                    </div>
                    <div className="mt-1 flex items-center justify-between text-xs text-muted-foreground">
                      <span>
                        {custodyLabel(w.custody_type)} · {timeAgo(w.last_synced_at)}
                      </span>
                      {actions(w)}
                    </div>
                  </li>
                ))}
              </ul>
              <div className="hidden md:block">
                <Table>
                  <TableHeader>
                    <TableRow>
                      <TableHead>Name</TableHead>
                      <TableHead className="hidden xl:table-cell">Custody</TableHead>
                      <TableHead>Risk</TableHead>
                      <TableHead numeric>Balance</TableHead>
                      <TableHead>Last synced</TableHead>
                      <TableHead />
                    </TableRow>
                  </TableHeader>
                  <TableBody>
                    {list.map((w) => (
                      <TableRow key={w.id} data-testid="wallet-row">
                        <TableCell>
                          <div className="flex items-center gap-2">
                            {dot(w)}
                            {nameButton(w, true)}
                            {archivedBadge(w)}
                          </div>
                        </TableCell>
                        <TableCell className="hidden whitespace-nowrap xl:table-cell">{custodyLabel(w.custody_type)}</TableCell>
                        <TableCell>
                          <Badge variant={riskVariant(w.risk_level)}>{w.risk_level}</Badge>
                        </TableCell>
                        <TableCell numeric>{balanceCell(w)}</TableCell>
                        <TableCell className="whitespace-nowrap text-muted-foreground">{timeAgo(w.last_synced_at)}</TableCell>
                        <TableCell>{actions(w)}</TableCell>
                      </TableRow>
                    ))}
                  </TableBody>
                </Table>
              </div>
            </>
          )}
        </CardContent>
      </Card>

      {details && (
        <WalletDetailsDialog
          wallet={details}
          balance={balanceMap.get(details.id)?.balance_sats}
          onClose={() => setDetailsId(null)}
        />
      )}
    </>
  );
}
