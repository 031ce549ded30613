import { useMemo, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Switch } from "@/components/ui/switch";
import { useWallets } from "@/hooks/useWallets";
import { usePrefsStore } from "@/stores/prefs";
import { freezeUtxo, getTaxReadiness, type Utxo } from "./api";
import { useCoinDistribution, useCoins } from "@/hooks/useCoins";
import { BasisDialog } from "./BasisDialog";
import { CoinTable } from "./CoinTable";
import { basisLine, filterByStatus, type StatusChoice } from "./coinText";
import { ConsolidationCard } from "./ConsolidationCard";
import { DistributionCard } from "./DistributionCard";

const ALL = "all";

/** Every unspent coin of all wallets or one: filter, freeze, price and consolidate them. */
export default function CoinsPage() {
  const [walletChoice, setWalletChoice] = useState(ALL);
  const [status, setStatus] = useState<StatusChoice>("all");
  const [showArchived, setShowArchived] = useState(false);
  const [page, setPage] = useState(0);
  const [selected, setSelected] = useState<Utxo | null>(null);
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const queryClient = useQueryClient();
  const walletId = walletChoice === ALL ? undefined : walletChoice;

  const tax = useQuery({ queryKey: [QK.taxReadiness], queryFn: getTaxReadiness });
  const wallets = useWallets(showArchived);
  const coins = useCoins(walletId, showArchived);
  const distribution = useCoinDistribution(walletId, showArchived);
  const freeze = useMutation({
    mutationFn: (coin: Utxo) => freezeUtxo(coin.id, !coin.is_frozen),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: [QK.utxos] }),
  });

  const shown = useMemo(() => filterByStatus(coins.data ?? [], status), [coins.data, status]);
  const choose = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setPage(0);
  };

  return (
    <>
      <PageHeader
        title="Coins"
        description="Filter, freeze, label and consolidate your coins."
        actions={
          // One line from the smallest window up: the description beside it wraps instead of the filters.
          <div className="flex flex-wrap items-center gap-2 lg:flex-nowrap">
            <div className="flex items-center gap-2">
              <Switch id="coins-show-archived" checked={showArchived} onCheckedChange={choose(setShowArchived)} />
              <Label htmlFor="coins-show-archived" className="whitespace-nowrap">
                Show archived
              </Label>
            </div>
            <Select value={walletChoice} onValueChange={choose(setWalletChoice)}>
              <SelectTrigger className="w-40" aria-label="Wallet">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={ALL}>All wallets</SelectItem>
                {(wallets.data ?? []).map((w) => (
                  <SelectItem key={w.id} value={w.id}>
                    {w.name}
                    {w.archived ? " (archived)" : ""}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            {/* "All" alone would not say what it filters. */}
            <Label htmlFor="coins-status" className="ml-1">
              Status
            </Label>
            <Select value={status} onValueChange={choose((v: string) => setStatus(v as StatusChoice))}>
              <SelectTrigger id="coins-status" className="w-36">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="all">All</SelectItem>
                <SelectItem value="frozen">Frozen only</SelectItem>
                <SelectItem value="unfrozen">Spendable only</SelectItem>
              </SelectContent>
            </Select>
          </div>
        }
      />

      <div className="grid gap-4 lg:grid-cols-3">
        <DistributionCard className="lg:col-span-2" distribution={distribution.data} />
        <ConsolidationCard walletId={walletId ?? null} />
      </div>

      {tax.data && (
        <p className="text-sm text-muted-foreground" data-testid="basis-line">
          {basisLine(tax.data)} Amounts are in {fiatCurrency}.
        </p>
      )}

      <CoinTable coins={shown} page={page} onPage={setPage} onBasis={setSelected} onFreeze={(c) => freeze.mutate(c)} />

      {selected && <BasisDialog key={selected.id} coin={selected} onClose={() => setSelected(null)} />}
    </>
  );
}
