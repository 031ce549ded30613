import { RefreshCw } from "lucide-react";
import { errorText } from "@/host/bridge";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import { Tip, Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { timeAgo } from "@/lib/format";
import type { Wallet, WalletBalance } from "./api";
import { ArchiveWalletButton } from "./ArchiveWalletButton";
import type { WalletSync } from "./useWalletSync";
import { custodyColor, custodyLabel, riskVariant } from "./walletDisplay";

const SNAPSHOT_TIP = "Last-known balance from an imported letter. Sync to refresh.";

/** What every row needs besides its wallet: the balances, the sync, and where a click on the name goes. */
interface RowContext {
  balances: Map<string, WalletBalance>;
  sync: WalletSync;
  onDetails: (id: string) => void;
}

interface WalletsState {
  isSuccess: boolean;
  isError: boolean;
  error: unknown;
}

/** The Wallets card: a list of cards on narrow windows, a table on wide ones. */
export function WalletsTable({ wallets, list, ...ctx }: RowContext & { wallets: WalletsState; list: Wallet[] }) {
  return (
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
                <WalletListItem key={w.id} wallet={w} {...ctx} />
              ))}
            </ul>
            {/* The table reaches into the card's padding: its first and last cells pad themselves, so the
                columns have that room too, and the widest row (a balance of many digits, the longest date)
                fits the smallest window without scrolling sideways. */}
            <div className="-mx-6 hidden md:block">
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
                    <WalletTableRow key={w.id} wallet={w} {...ctx} />
                  ))}
                </TableBody>
              </Table>
            </div>
          </>
        )}
      </CardContent>
    </Card>
  );
}

type RowProps = RowContext & { wallet: Wallet };

function WalletListItem({ wallet: w, ...ctx }: RowProps) {
  return (
    <li className="rounded-md border p-3">
      <div className="flex items-center gap-2">
        <CustodyDot custodyType={w.custody_type} />
        <NameButton wallet={w} tooltip={false} onDetails={ctx.onDetails} />
        {w.archived && <Badge variant="muted">archived</Badge>}
      </div>
      <div className="mt-1 flex items-center justify-between text-sm">
        <span className="whitespace-nowrap tabular-nums">
          <BalanceCell balance={ctx.balances.get(w.id)} />
        </span>
        <Badge variant={riskVariant(w.risk_level)}>{w.risk_level}</Badge>
      </div>
      <div className="mt-1 flex items-center justify-between text-xs text-muted-foreground">
        <span>
          {custodyLabel(w.custody_type)} · {timeAgo(w.last_synced_at)}
        </span>
        <RowActions wallet={w} sync={ctx.sync} />
      </div>
    </li>
  );
}

function WalletTableRow({ wallet: w, ...ctx }: RowProps) {
  return (
    <TableRow data-testid="wallet-row">
      <TableCell className="min-w-40">
        <div className="flex items-center gap-2">
          <CustodyDot custodyType={w.custody_type} />
          <NameButton wallet={w} tooltip onDetails={ctx.onDetails} />
          {w.archived && <Badge variant="muted">archived</Badge>}
        </div>
        {/* Below extra-wide windows the custody type has no column of its own: it goes under the name. */}
        <p className="pl-4 text-xs text-muted-foreground xl:hidden">{custodyLabel(w.custody_type)}</p>
      </TableCell>
      <TableCell className="hidden whitespace-nowrap xl:table-cell">{custodyLabel(w.custody_type)}</TableCell>
      <TableCell>
        <Badge variant={riskVariant(w.risk_level)}>{w.risk_level}</Badge>
      </TableCell>
      <TableCell numeric>
        <BalanceCell balance={ctx.balances.get(w.id)} />
      </TableCell>
      <TableCell className="whitespace-nowrap text-muted-foreground">{timeAgo(w.last_synced_at)}</TableCell>
      <TableCell>
        <RowActions wallet={w} sync={ctx.sync} iconsBelowXl />
      </TableCell>
    </TableRow>
  );
}

/** A dot in the custody type's colour (as in the custody chart). */
export function CustodyDot({ custodyType }: { custodyType: string }) {
  return (
    <span
      aria-hidden
      className="inline-block h-2 w-2 shrink-0 rounded-full"
      style={{ backgroundColor: custodyColor(custodyType) }}
    />
  );
}

/** The balance, marked with an asterisk and explained when it is a last-known one from a letter. */
function BalanceCell({ balance: b }: { balance?: WalletBalance }) {
  const fmt = useFormatAmount();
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

function NameButton({ wallet, tooltip, onDetails }: { wallet: Wallet; tooltip: boolean; onDetails: (id: string) => void }) {
  const button = (
    <button type="button" className="text-left font-medium hover:underline" onClick={() => onDetails(wallet.id)}>
      {wallet.name}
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

/**
 * Sync and archive; in the table the words show only on extra-wide windows, so the names keep their room, and
 * narrower the page's own tooltips name the icons, on the row's side, never over the next row's buttons.
 */
function RowActions({ wallet: w, sync, iconsBelowXl = false }: { wallet: Wallet; sync: WalletSync; iconsBelowXl?: boolean }) {
  const words = iconsBelowXl ? "sr-only xl:not-sr-only" : undefined;
  return (
    <div className="flex items-center justify-end gap-1">
      {!w.archived && w.source_type !== "manual" && (
        <Tip label={iconsBelowXl ? "Sync wallet" : null} side="left" className="xl:hidden">
          <Button variant="ghost" size="sm" disabled={sync.anyRunning} onClick={() => sync.sync(w)}>
            <RefreshCw className={sync.isRunning(w.id) ? "animate-spin" : undefined} /> <span className={words}>Sync</span>
          </Button>
        </Tip>
      )}
      <ArchiveWalletButton wallet={w} labelClassName={words} tipClassName={iconsBelowXl ? "xl:hidden" : undefined} />
    </div>
  );
}
