import { useQuery } from "@tanstack/react-query";
import { AlertTriangle } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { AlertsPanel } from "@/features/alerts/AlertList";
import { getTaxReadiness } from "@/features/coins/api";
import { getInheritanceConfig, getReviewReminder, INHERITANCE_KEYS } from "@/features/inheritance/api";
import { getNodeStatus, listNodeConfigs } from "@/features/nodes/api";
import { getHealthHistory, getPrivacyDashboard, getPrivacyScore, getSecurityScore, SCORE_KEYS } from "@/features/scores/api";
import { portfolioSummary, snapshotWallets } from "@/features/wallets/api";
import { useWallets } from "@/hooks/useWallets";
import { timeAgo } from "@/lib/format";
import { HoldingsCard, InheritanceCard, localDateTime, NodeCard, RecommendationsCard, ScoresCard } from "./TodayCards";
import {
  downLine,
  lastSync,
  primaryNodeAddress,
  recommendations,
  serviceState,
  statusSettled,
  type StatusRead,
} from "./todayRules";

/** Every query the page reads, and what it derives from them. */
function useToday() {
  const summary = useQuery({ queryKey: [QK.portfolioSummary], queryFn: portfolioSummary });
  const wallets = useWallets();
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

  return { summary, privacy, security, inheritance, reminder, node, total, walletCount, latestSync, snapshotCount,
    latestSnapshot, coreAddress, electrumAddress, coreState, electrumState, down, todo };
}

/** The start page: holdings, scores, the node, the inheritance checklist and what to do next. */
export default function TodayPage() {
  const { summary, privacy, security, inheritance, reminder, node, total, walletCount, latestSync, snapshotCount,
    latestSnapshot, coreAddress, electrumAddress, coreState, electrumState, down, todo } = useToday();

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
        <HoldingsCard
          total={total}
          loaded={summary.isSuccess}
          error={summary.isError ? summary.error : null}
          latestSync={latestSync}
          snapshotCount={snapshotCount}
        />
        <ScoresCard latestSnapshot={latestSnapshot} privacy={privacy.data?.score} security={security.data?.score} />
      </div>

      <div className="grid gap-6 md:grid-cols-2">
        <NodeCard
          status={node.data}
          coreState={coreState}
          electrumState={electrumState}
          coreAddress={coreAddress}
          electrumAddress={electrumAddress}
        />
        <InheritanceCard plan={inheritance.data} review={reminder.data} />
      </div>

      <RecommendationsCard todo={todo} />
    </>
  );
}
