import { useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { getTaxReadiness } from "@/features/coins/api";
import { QK } from "@/api/queryKeys";
import { listNodeConfigs } from "@/features/nodes/api";
import { portfolioSummary, snapshotWallets, type Wallet, type WalletBalance } from "./api";
import { useWalletBalances, useWallets } from "@/hooks/useWallets";
import { PageHeader } from "@/components/PageHeader";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { useUiStore } from "@/stores/ui";
import { CustodyChartCard, TotalHoldingsCard } from "./HoldingsCards";
import { GettingStarted } from "./ImportHelp";
import { NoServerCard, PortfolioNotes } from "./PortfolioNotices";
import { useWalletSync } from "./useWalletSync";
import { WalletDetailsDialog } from "./WalletDetailsDialog";
import { WalletsTable } from "./WalletsTable";

function usePortfolioQueries(showArchived: boolean) {
  const summary = useQuery({
    queryKey: [QK.portfolioSummary],
    queryFn: portfolioSummary,
  });
  const snapshots = useQuery({
    queryKey: [QK.snapshotWallets],
    queryFn: snapshotWallets,
  });
  const tax = useQuery({ queryKey: [QK.taxReadiness], queryFn: getTaxReadiness });
  const wallets = useWallets(showArchived);
  const balances = useWalletBalances(showArchived);
  const nodes = useQuery({ queryKey: [QK.nodeConfigs], queryFn: listNodeConfigs });
  return { summary, snapshots, tax, wallets, balances, nodes };
}

export default function PortfolioPage() {
  const [showArchived, setShowArchived] = useState(false);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const setAddWalletOpen = useUiStore((s) => s.setAddWalletOpen);
  const { summary, snapshots, tax, wallets, balances, nodes } = usePortfolioQueries(showArchived);
  const sync = useWalletSync();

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

      {noServer && <NoServerCard />}
      <div className="grid gap-4 md:grid-cols-3">
        <TotalHoldingsCard summary={summary} />
        <CustodyChartCard summary={summary.data} />
      </div>

      <WalletsTable wallets={wallets} list={list} balances={balanceMap} sync={sync} onDetails={setDetailsId} />
      {/* Under the wallets, not above them: a sync can bring a note or take one away. */}
      <PortfolioNotes snapshots={snapshots.data ?? []} tax={tax.isSuccess ? tax.data : undefined} />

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
