import { Cell, Pie, PieChart, ResponsiveContainer, Tooltip as ChartTooltip } from "recharts";
import { errorText } from "@/host/bridge";
import { Badge } from "@/components/ui/badge";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { fiatValue, formatAmount, formatFiat } from "@/lib/format";
import { cn } from "@/lib/utils";
import { usePrefsStore } from "@/stores/prefs";
import type { PortfolioSummary } from "./api";
import { custodyColor, custodyLabel, riskVariant } from "./walletDisplay";
import { CustodyDot } from "./WalletsTable";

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

interface SummaryState {
  data?: PortfolioSummary;
  isSuccess: boolean;
  isError: boolean;
  error: unknown;
}

/** The total in bitcoin and fiat, with a badge per risk level. */
export function TotalHoldingsCard({ summary }: { summary: SummaryState }) {
  const fiatCurrency = usePrefsStore((s) => s.fiatCurrency);
  const fiatPricePerBtc = usePrefsStore((s) => s.fiatPricePerBtc);
  const fmt = useFormatAmount();
  const total = summary.data?.total_sats ?? 0;
  return (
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
  );
}

/**
 * A ring chart of the holdings per custody type (only types that hold something), with its legend. The ring's
 * room and a legend line for every custody type the wallets have, holding or not, are there from the start: a
 * sync that brings a type its first coins fills them in, and the wallets below stay where the pointer left them.
 */
export function CustodyChartCard({ summary }: { summary?: PortfolioSummary }) {
  const groups = summary?.by_custody_type ?? [];
  const slices = groups.filter((g) => g.total_sats > 0);
  return (
    <Card>
      <CardHeader>
        <CardTitle>By custody type</CardTitle>
      </CardHeader>
      <CardContent>
        {slices.length === 0 ? (
          <p className="flex h-[140px] items-center justify-center text-sm text-muted-foreground">No balances yet.</p>
        ) : (
          // The list below carries the same figures as text, so the drawing is left to the eye: no Tab stop
          // and nothing for a screen reader to walk through.
          <div className="h-[140px] w-full" aria-hidden>
            <ResponsiveContainer width="100%" height={140}>
              <PieChart accessibilityLayer={false}>
                <Pie
                  rootTabIndex={-1}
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
        {groups.length > 0 && (
          <ul aria-label="Custody types" className="mt-3 space-y-1 text-xs">
            {groups.map((g) => (
              <li
                key={g.custody_type}
                className={cn("flex items-center gap-2", g.total_sats > 0 ? undefined : "text-muted-foreground")}
              >
                <CustodyDot custodyType={g.custody_type} />
                <span className="min-w-0 flex-1">{custodyLabel(g.custody_type)}</span>
                <span className="whitespace-nowrap tabular-nums text-muted-foreground">
                  {formatAmount(g.total_sats, "btc", 4)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}
