import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { useQuery } from "@tanstack/react-query";
import { AlertTriangle, ArrowRight, CheckCircle2, CircleAlert } from "lucide-react";
import { errorText } from "@/host/bridge";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import { AlertsPanel } from "@/features/alerts/AlertList";
import { getTaxReadiness } from "@/features/coins/api";
import { getInheritanceConfig, getReviewReminder, INHERITANCE_KEYS } from "@/features/inheritance/api";
import { getNodeStatus, listNodeConfigs } from "@/features/nodes/api";
import { getHealthHistory, getPrivacyDashboard, getPrivacyScore, getSecurityScore, SCORE_KEYS } from "@/features/scores/api";
import { listWallets, portfolioSummary, snapshotWallets } from "@/features/wallets/api";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { fiatValue, formatFiat, timeAgo } from "@/lib/format";
import { usePrefsStore } from "@/stores/prefs";
import { ScoreRing } from "./ScoreRing";
import { ServiceStatusRow } from "./ServiceStatusRow";
import {
  downLine,
  lastSync,
  PRIORITY_BADGE_VARIANTS,
  primaryNodeAddress,
  recommendations,
  serviceState,
  statusSettled,
  type StatusRead,
} from "./todayRules";

const localDateTime = (time: string) => new Date(time).toLocaleString();
const grouped = (n: number) => n.toLocaleString();
const capitalise = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

function CheckLine({ met, children }: { met: boolean; children: ReactNode }) {
  return (
    <li className="flex items-center gap-2 text-sm">
      {met ? (
        <CheckCircle2 className="h-4 w-4 text-success" aria-label="Done" />
      ) : (
        <CircleAlert className="h-4 w-4 text-muted-foreground" aria-label="To do" />
      )}
      <span>{children}</span>
    </li>
  );
}

function RingLink({ to, label, score }: { to: string; label: string; score: number | null | undefined }) {
  return (
    <Link to={to} className="flex flex-col items-center gap-1 rounded-md p-1 hover:bg-accent">
      <ScoreRing score={score} label={label} size={60} />
      <span className="text-xs text-muted-foreground">{label}</span>
    </Link>
  );
}

/** The start page: holdings, scores, the node, the inheritance checklist and what to do next. */
export default function TodayPage() {
  const format = useFormatAmount();
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const currency = usePrefsStore((s) => s.fiatCurrency);

  const summary = useQuery({ queryKey: [QK.portfolioSummary], queryFn: portfolioSummary });
  const wallets = useQuery({ queryKey: [QK.wallets, false], queryFn: () => listWallets(false) });
  const snapshots = useQuery({ queryKey: [QK.snapshotWallets], queryFn: snapshotWallets });
  const history = useQuery({ queryKey: [SCORE_KEYS.healthHistory, 1], queryFn: () => getHealthHistory(1) });
  const privacy = useQuery({ queryKey: [SCORE_KEYS.privacyScore], queryFn: getPrivacyScore });
  const security = useQuery({ queryKey: [SCORE_KEYS.securityScore], queryFn: getSecurityScore });
  const dashboard = useQuery({ queryKey: [SCORE_KEYS.privacyDashboard], queryFn: getPrivacyDashboard });
  const tax = useQuery({ queryKey: [QK.taxReadiness], queryFn: getTaxReadiness });
  const inheritance = useQuery({ queryKey: INHERITANCE_KEYS.config, queryFn: () => getInheritanceConfig() });
  const reminder = useQuery({ queryKey: INHERITANCE_KEYS.reminder, queryFn: getReviewReminder });
  const configs = useQuery({ queryKey: [QK.nodeConfigs], queryFn: listNodeConfigs });
  // The node check is the slow one; it waits for the holdings so they show first. A failed summary
  // still lets it run, so the node rows never wait for ever.
  const node = useQuery({
    queryKey: [QK.nodeStatus],
    queryFn: getNodeStatus,
    enabled: summary.isSuccess || summary.isError,
  });

  const total = summary.data?.total_sats ?? 0;
  const walletList = wallets.data;
  const walletCount = walletList?.length ?? 0;
  const latestSync = lastSync(walletList);
  const snapshotCount = snapshots.data?.length ?? 0;
  const latestSnapshot = history.data?.[0];

  const status: StatusRead = { data: node.data, failed: node.isError };
  const coreAddress = primaryNodeAddress(configs.data, "bitcoin_core_rpc");
  const electrumAddress = primaryNodeAddress(configs.data, "electrum");
  const coreState = serviceState(coreAddress, status, "core");
  const electrumState = serviceState(electrumAddress, status, "electrum");
  const down = statusSettled(status) ? downLine(coreState, electrumState) : null;

  const todo = recommendations({
    wallets: walletList,
    status,
    coreAddress,
    electrumAddress,
    inheritance: inheritance.data,
    reminder: reminder.data,
    dashboard: dashboard.data,
    privacy: privacy.data,
    security: security.data,
    tax: tax.data,
  });

  const core = node.data?.core;
  const electrum = node.data?.electrum;
  const plan = inheritance.data;
  const review = reminder.data;

  return (
    <>
      <PageHeader
        title="Today"
        description={
          walletCount === 0
            ? "Your Bitcoin, in one place. No wallets yet."
            : `Net holdings across ${walletCount} watch-only wallet${walletCount === 1 ? "" : "s"}.`
        }
      />
      <AlertsPanel />
      {down ? (
        <p role="status" className="flex items-start gap-2 rounded-md border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-warning">
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
          <span>
            {down} Showing last-known balances
            {latestSync ? `, updated ${timeAgo(latestSync)} (${localDateTime(latestSync)})` : ""}.
          </span>
        </p>
      ) : null}

      <div className="grid gap-6 xl:grid-cols-3">
        <Card className="xl:col-span-2">
          <CardHeader>
            <CardTitle>Net holdings</CardTitle>
          </CardHeader>
          <CardContent className="space-y-2">
            {summary.isError ? (
              <p role="alert" className="text-sm text-destructive">
                Couldn't load holdings: {errorText(summary.error)}
              </p>
            ) : summary.isSuccess ? (
              <p className="text-3xl font-semibold tabular-nums" data-testid="net-holdings">
                {format(total)}
              </p>
            ) : (
              <Skeleton className="h-9 w-64" />
            )}
            {price ? (
              <p className="text-sm text-muted-foreground tabular-nums">{formatFiat(fiatValue(total, price), currency)}</p>
            ) : (
              <Link to="/settings" className="text-sm text-muted-foreground underline-offset-4 hover:underline">
                Set an exchange rate to see fiat value
              </Link>
            )}
            <p className="text-xs text-muted-foreground">
              {latestSync ? `Last synced ${timeAgo(latestSync)} · ${localDateTime(latestSync)}` : "No wallet has synced yet."}
              {snapshotCount > 0
                ? ` Includes last-known balances from an imported letter for ${snapshotCount} wallet${snapshotCount === 1 ? "" : "s"}.`
                : ""}
            </p>
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle>Scores</CardTitle>
            <CardDescription>
              {latestSnapshot ? `Health as of ${timeAgo(latestSnapshot.taken_at)}` : "Open Health score to compute one."}
            </CardDescription>
          </CardHeader>
          <CardContent className="flex justify-around">
            <RingLink to="/health" label="Health" score={latestSnapshot?.composite_score} />
            <RingLink to="/privacy" label="Privacy" score={privacy.data?.score} />
            <RingLink to="/security" label="Security" score={security.data?.score} />
          </CardContent>
        </Card>
      </div>

      <div className="grid gap-6 md:grid-cols-2">
        <Card>
          <CardHeader>
            <CardTitle>Node</CardTitle>
          </CardHeader>
          <CardContent className="divide-y">
            <ServiceStatusRow
              label="Bitcoin Core"
              state={coreState}
              detail={
                coreState === "ok" && core
                  ? `height ${grouped(core.blocks)} · ${core.connections_in + core.connections_out} peers`
                  : (coreAddress ?? "Add a connection in Node")
              }
            />
            <ServiceStatusRow
              label="Electrum server"
              state={electrumState}
              detail={
                electrumState === "ok" && electrum
                  ? `height ${grouped(electrum.tip_height)}`
                  : (electrumAddress ?? "Add a connection in Node")
              }
            />
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle>Inheritance</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            {plan ? (
              <ul className="space-y-2" aria-label="Inheritance checklist">
                <CheckLine met={plan.has_instructions}>
                  {plan.has_instructions ? "Recovery letter written" : "No recovery letter yet"}
                </CheckLine>
                <CheckLine met={plan.test_status === "tested_pass"}>
                  {plan.test_status === "tested_pass"
                    ? "Recovery plan tested"
                    : plan.test_status === "tested_fail"
                      ? "Last recovery test failed"
                      : "Recovery plan never tested"}
                </CheckLine>
                <CheckLine met={!!review?.review_by && !review.overdue}>
                  {!review?.review_by
                    ? "No review date set"
                    : review.overdue
                      ? `Review was due ${review.review_by}`
                      : `Review due ${review.review_by}`}
                </CheckLine>
              </ul>
            ) : (
              <Skeleton className="h-20 w-full" />
            )}
            <Button variant="outline" size="sm" asChild>
              <Link to="/inheritance">
                Open Inheritance
                <ArrowRight aria-hidden />
              </Link>
            </Button>
          </CardContent>
        </Card>
      </div>

      <Card>
        <CardHeader>
          <CardTitle>Recommended today</CardTitle>
          <CardDescription>Drawn from your own wallet data and settings.</CardDescription>
        </CardHeader>
        <CardContent>
          {todo.length === 0 ? (
            <p className="text-sm text-muted-foreground">Nothing needs your attention right now.</p>
          ) : (
            <ul className="divide-y rounded-md border" aria-label="Recommended today">
              {todo.map((r) => (
                <li key={r.id}>
                  <Link to={r.to} className="flex items-center gap-3 px-3 py-2.5 hover:bg-accent" data-recommendation={r.id}>
                    <Badge variant={PRIORITY_BADGE_VARIANTS[r.priority] ?? "muted"} className="w-16 shrink-0 justify-center">
                      {capitalise(r.priority)}
                    </Badge>
                    <span className="min-w-0 flex-1">
                      <span className="block text-sm font-medium">{r.title}</span>
                      <span className="block truncate text-xs text-muted-foreground">{r.detail}</span>
                    </span>
                    <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
                  </Link>
                </li>
              ))}
            </ul>
          )}
        </CardContent>
      </Card>
    </>
  );
}
