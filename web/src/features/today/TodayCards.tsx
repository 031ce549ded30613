// The cards of the Today page, each fed by the page with what it shows.
import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { ArrowRight, CheckCircle2, CircleAlert } from "lucide-react";
import { errorText } from "@/host/bridge";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import type { InheritanceConfig, ReviewReminder } from "@/features/inheritance/api";
import type { NodeStatus } from "@/features/nodes/api";
import type { HealthSnapshot } from "@/features/scores/api";
import { capitalise } from "@/features/scores/scoreParts";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { fiatValue, formatFiat, timeAgo } from "@/lib/format";
import { usePrefsStore } from "@/stores/prefs";
import { ScoreRing } from "./ScoreRing";
import { ServiceStatusRow } from "./ServiceStatusRow";
import { PRIORITY_BADGE_VARIANTS, type recommendations, type serviceState } from "./todayRules";

export const localDateTime = (time: string) => new Date(time).toLocaleString();
const grouped = (n: number) => n.toLocaleString();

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

interface HoldingsProps {
  total: number;
  loaded: boolean;
  error: unknown;
  latestSync: string | null | undefined;
  snapshotCount: number;
}

export function HoldingsCard({ total, loaded, error, latestSync, snapshotCount }: HoldingsProps) {
  const format = useFormatAmount();
  const price = usePrefsStore((s) => s.fiatPricePerBtc);
  const currency = usePrefsStore((s) => s.fiatCurrency);
  return (
    <Card className="xl:col-span-2">
      <CardHeader>
        <CardTitle>Net holdings</CardTitle>
      </CardHeader>
      <CardContent className="space-y-2">
        {error ? (
          <p role="alert" className="text-sm text-destructive">
            Couldn't load holdings: {errorText(error)}
          </p>
        ) : loaded ? (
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
  );
}

interface ScoresProps {
  latestSnapshot: HealthSnapshot | undefined;
  privacy: number | undefined;
  security: number | undefined;
}

export function ScoresCard({ latestSnapshot, privacy, security }: ScoresProps) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>Scores</CardTitle>
        <CardDescription>
          {latestSnapshot ? `Health as of ${timeAgo(latestSnapshot.taken_at)}` : "Open Health score to compute one."}
        </CardDescription>
      </CardHeader>
      <CardContent className="flex justify-around">
        <RingLink to="/health" label="Health" score={latestSnapshot?.composite_score} />
        <RingLink to="/privacy" label="Privacy" score={privacy} />
        <RingLink to="/security" label="Security" score={security} />
      </CardContent>
    </Card>
  );
}

type ServiceState = ReturnType<typeof serviceState>;

interface NodeProps {
  status: NodeStatus | undefined;
  coreState: ServiceState;
  electrumState: ServiceState;
  coreAddress: string | null | undefined;
  electrumAddress: string | null | undefined;
}

export function NodeCard({ status, coreState, electrumState, coreAddress, electrumAddress }: NodeProps) {
  const core = status?.core;
  const electrum = status?.electrum;
  return (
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
  );
}

export function InheritanceCard({ plan, review }: { plan: InheritanceConfig | undefined; review: ReviewReminder | undefined }) {
  return (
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
  );
}

export function RecommendationsCard({ todo }: { todo: ReturnType<typeof recommendations> }) {
  return (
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
                    <span className="block text-xs text-muted-foreground">{r.detail}</span>
                  </span>
                  <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
                </Link>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}
