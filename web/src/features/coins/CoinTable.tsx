import { Snowflake, Sparkles } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Tip } from "@/components/ui/tooltip";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { usePrefsStore } from "@/stores/prefs";
import type { Utxo } from "./commands";
import { costText, outpointText } from "./coinText";

/** Rows shown at once: a holding of thousands of coins is paged, so the page stays quick to draw. */
export const COINS_PER_PAGE = 100;

interface CoinTableProps {
  coins: readonly Utxo[];
  page: number;
  onPage: (page: number) => void;
  onBasis: (coin: Utxo) => void;
  onFreeze: (coin: Utxo) => void;
}

/** The coins, one page at a time, with their basis and freeze actions. */
export function CoinTable({ coins, page, onPage, onBasis, onFreeze }: CoinTableProps) {
  const fmt = useFormatAmount();
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const pages = Math.max(1, Math.ceil(coins.length / COINS_PER_PAGE));
  const current = Math.min(page, pages - 1);
  const shown = coins.slice(current * COINS_PER_PAGE, (current + 1) * COINS_PER_PAGE);
  return (
    <div className="space-y-2">
      <Table className="[&_td]:px-2 [&_td:first-child]:pl-3 [&_td:last-child]:pr-1 [&_th]:px-2 [&_th:first-child]:pl-3">
        <TableHeader>
          <TableRow>
            <TableHead>Outpoint</TableHead>
            <TableHead numeric>Amount</TableHead>
            <TableHead numeric>Confirmations</TableHead>
            <TableHead>Label</TableHead>
            <TableHead>Cost basis</TableHead>
            <TableHead>Status</TableHead>
            <TableHead />
          </TableRow>
        </TableHeader>
        <TableBody>
          {shown.length === 0 ? (
            <TableRow>
              <TableCell colSpan={7} className="py-8 text-center text-muted-foreground">
                No UTXOs match these filters.
              </TableCell>
            </TableRow>
          ) : (
            shown.map((c) => (
              <TableRow key={c.id} data-testid="coin-row">
                <TableCell className="whitespace-nowrap font-mono text-xs">{outpointText(c)}</TableCell>
                <TableCell numeric className="whitespace-nowrap">
                  {fmt(c.amount_sats)}
                </TableCell>
                <TableCell numeric>{c.confirmations}</TableCell>
                <TableCell>{c.label ?? "—"}</TableCell>
                <TableCell className="min-w-[6rem]">
                  {c.acquisition_cost_fiat !== null && c.acquisition_date !== null ? (
                    <Tip label={c.acquisition_note}>
                      <span className="inline-block max-w-[7.5rem]">
                        <span className="whitespace-nowrap">{costText(c.acquisition_cost_fiat, fiatCurrency)}</span>
                        {" · "}
                        <span className="whitespace-nowrap">{c.acquisition_date}</span>
                      </span>
                    </Tip>
                  ) : (
                    <Badge variant="muted">missing</Badge>
                  )}
                </TableCell>
                <TableCell className="whitespace-nowrap">
                  {c.is_frozen ? (
                    <Badge variant="muted">
                      <Snowflake className="size-3" /> frozen
                    </Badge>
                  ) : c.is_change ? (
                    <Badge variant="outline">
                      <Sparkles className="size-3" /> change
                    </Badge>
                  ) : null}
                </TableCell>
                <TableCell>
                  <div className="flex flex-col items-end xl:flex-row">
                  <Button size="sm" variant="ghost" className="px-2" onClick={() => onBasis(c)}>
                    Basis
                  </Button>
                  <Button size="sm" variant="ghost" className="px-2" onClick={() => onFreeze(c)}>
                    {c.is_frozen ? "Unfreeze" : "Freeze"}
                  </Button>
                  </div>
                </TableCell>
              </TableRow>
            ))
          )}
        </TableBody>
      </Table>
      {pages > 1 && (
        <div className="flex items-center justify-end gap-2 text-sm text-muted-foreground" data-testid="coin-pager">
          <span>
            {(current * COINS_PER_PAGE + 1).toLocaleString("en-US")}–
            {Math.min(coins.length, (current + 1) * COINS_PER_PAGE).toLocaleString("en-US")} of{" "}
            {coins.length.toLocaleString("en-US")}
          </span>
          <Button size="sm" variant="outline" disabled={current === 0} onClick={() => onPage(current - 1)}>
            Previous
          </Button>
          <Button size="sm" variant="outline" disabled={current >= pages - 1} onClick={() => onPage(current + 1)}>
            Next
          </Button>
        </div>
      )}
    </div>
  );
}
