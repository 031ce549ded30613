import { useMemo, useState } from "react";
import { Bitcoin, ChevronRight, Coins, Layers, Search, Wallet as WalletIcon } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import { useCoins } from "@/hooks/useCoins";
import type { Wallet } from "./api";
import { useWalletBalances, useWallets } from "@/hooks/useWallets";
import { ArchiveWalletButton } from "./ArchiveWalletButton";
import { custodyLabel } from "./walletDisplay";
import { PageHeader } from "@/components/PageHeader";
import { Badge } from "@/components/ui/badge";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { formatAmount, truncateMiddle } from "@/lib/format";
import { cn } from "@/lib/utils";

interface Coin {
  id: string;
  wallet_id: string;
  txid: string;
  vout: number;
  amount_sats: number;
  confirmations: number;
  is_frozen: boolean;
  label: string | null;
}

export interface MapNode {
  id: string;
  label: string;
  type: "root" | "custody" | "wallet" | "utxo";
  icon: LucideIcon;
  sats: number;
  detail?: [string, string | number][];
  wallet?: Wallet;
  children: MapNode[];
}

export function buildAssetTree(
  wallets: Wallet[],
  coinsByWallet: Map<string, Coin[]>,
  balances: Map<string, number>,
  fmt: (sats: number) => string,
): MapNode {
  const value = (w: Wallet) =>
    balances.get(w.id) ??
    (coinsByWallet.get(w.id) ?? []).reduce((sum, c) => sum + c.amount_sats, 0) + (w.manual_balance_sats ?? 0);

  const groups = new Map<string, MapNode>();
  for (const w of wallets) {
    let group = groups.get(w.custody_type);
    if (!group) {
      group = { id: `custody-${w.custody_type}`, label: custodyLabel(w.custody_type), type: "custody", icon: Layers, sats: 0, children: [] };
      groups.set(w.custody_type, group);
    }
    const coins = (coinsByWallet.get(w.id) ?? []).map<MapNode>((c) => ({
      id: `utxo-${c.id}`,
      label: `${truncateMiddle(c.txid, 8)}:${c.vout}`,
      type: "utxo",
      icon: Coins,
      sats: c.amount_sats,
      detail: [
        ["amount", fmt(c.amount_sats)],
        ["confirmations", c.confirmations],
        ["frozen", c.is_frozen ? "yes" : "no"],
        ["label", c.label ?? "—"],
      ],
      children: [],
    }));
    const sats = value(w);
    group.sats += sats;
    group.children.push({
      id: `wallet-${w.id}`,
      label: w.name,
      type: "wallet",
      icon: WalletIcon,
      sats,
      detail: [
        ["network", w.network],
        ["source", w.source_type],
        ["risk", w.risk_level],
        ["master_fingerprint", w.master_fingerprint ?? "not on file"],
      ],
      wallet: w,
      children: coins,
    });
  }
  const children = [...groups.values()];
  return {
    id: "root",
    label: "Bitcoin",
    type: "root",
    icon: Bitcoin,
    sats: children.reduce((sum, g) => sum + g.sats, 0),
    children,
  };
}

// Whether the node or one of its descendants has a label containing the search text.
function matches(node: MapNode, needle: string): boolean {
  return node.label.toLowerCase().includes(needle) || node.children.some((c) => matches(c, needle));
}

function AssetTreeNode({
  node,
  depth,
  search,
  selectedId,
  onSelect,
}: {
  node: MapNode;
  depth: number;
  search: string;
  selectedId: string | null;
  onSelect: (node: MapNode) => void;
}) {
  const [open, setOpen] = useState(depth < 2);
  if (search && !matches(node, search)) return null;
  const Icon = node.icon;
  const hasChildren = node.children.length > 0;
  return (
    <div>
      <button
        type="button"
        data-testid="map-node"
        aria-expanded={hasChildren ? open : undefined}
        className={cn(
          "flex w-full items-center gap-2 rounded-md py-1.5 pr-2 text-left text-sm hover:bg-accent",
          selectedId === node.id && "bg-accent",
        )}
        style={{ paddingLeft: depth * 16 + 8 }}
        onClick={() => {
          onSelect(node);
          if (hasChildren) setOpen((o) => !o);
        }}
      >
        {hasChildren ? (
          <ChevronRight className={cn("h-4 w-4 shrink-0 transition-transform", open && "rotate-90")} />
        ) : (
          <span className="w-4 shrink-0" />
        )}
        <Icon className="h-4 w-4 shrink-0 text-muted-foreground" />
        <span className="min-w-0 wrap-anywhere">{node.label}</span>
        <span className="ml-auto shrink-0 tabular-nums text-muted-foreground">{formatAmount(node.sats, "btc", 4)}</span>
      </button>
      {open &&
        node.children.map((child) => (
          <AssetTreeNode
            key={child.id}
            node={child}
            depth={depth + 1}
            search={search}
            selectedId={selectedId}
            onSelect={onSelect}
          />
        ))}
    </div>
  );
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export default function MapPage() {
  const fmt = useFormatAmount();
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<MapNode | null>(null);
  const wallets = useWallets();
  const coins = useCoins();
  const balances = useWalletBalances();

  const tree = useMemo(() => {
    const byWallet = new Map<string, Coin[]>();
    for (const c of (coins.data ?? []) as unknown as Coin[]) {
      const list = byWallet.get(c.wallet_id) ?? [];
      list.push(c);
      byWallet.set(c.wallet_id, list);
    }
    const balanceMap = new Map<string, number>(
      (balances.data ?? []).map((b) => [b.wallet_id, b.balance_sats]),
    );
    return buildAssetTree(wallets.data ?? [], byWallet, balanceMap, fmt);
  }, [wallets.data, coins.data, balances.data, fmt]);

  const needle = search.trim().toLowerCase();
  const SelectedIcon = selected?.icon;

  return (
    <>
      <PageHeader title="Map" description="Bitcoin, custody type, wallet, then coin." />
      <div className="grid gap-4 md:grid-cols-3">
        <Card className="md:col-span-2">
          <CardHeader>
            <div className="relative">
              <Search aria-hidden className="absolute left-2.5 top-2.5 h-4 w-4 text-muted-foreground" />
              <Input
                className="pl-8"
                aria-label="Search wallets, UTXOs, addresses"
                placeholder="Search wallets, UTXOs, addresses…"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            </div>
          </CardHeader>
          {/* A little room above the first node keeps its ring inside the scrolling box. */}
          <CardContent className="-mt-1 max-h-[560px] overflow-y-auto pt-1">
            {needle && !matches(tree, needle) ? (
              <p className="py-2 text-sm text-muted-foreground" data-testid="map-no-match">
                Nothing matches “{search.trim()}”.
              </p>
            ) : (
              <AssetTreeNode node={tree} depth={0} search={needle} selectedId={selected?.id ?? null} onSelect={setSelected} />
            )}
          </CardContent>
        </Card>
        <Card>
          <CardContent className="space-y-3 pt-6" data-testid="map-detail">
            {!selected || !SelectedIcon ? (
              <p className="text-sm text-muted-foreground">Select a node to inspect it.</p>
            ) : (
              <>
                <CardTitle className="flex items-center gap-2 text-base text-foreground">
                  <SelectedIcon className="h-4 w-4" />
                  {selected.label}
                </CardTitle>
                <Badge variant="outline">{capitalise(selected.type)}</Badge>
                {selected.sats !== undefined && <p className="text-lg tabular-nums">{fmt(selected.sats)}</p>}
                <dl className="space-y-1 text-sm">
                  {(selected.detail ?? []).map(([name, value]) => (
                    <div key={name} className="flex justify-between gap-4">
                      <dt className="text-muted-foreground">{capitalise(name.replaceAll("_", " "))}</dt>
                      <dd className="font-mono">
                        {typeof value === "string" && value.length > 20 ? truncateMiddle(value, 6) : value}
                      </dd>
                    </div>
                  ))}
                </dl>
                {selected.type === "wallet" && selected.wallet && (
                  <>
                    <ArchiveWalletButton wallet={selected.wallet} />
                    <p className="text-xs text-muted-foreground">
                      Unarchiving is only available from Portfolio's "Show archived" list.
                    </p>
                  </>
                )}
              </>
            )}
          </CardContent>
        </Card>
      </div>
    </>
  );
}
