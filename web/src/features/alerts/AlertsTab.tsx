import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { BellOff } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { Button, buttonVariants } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { toast } from "@/components/ui/toast-store";
import type { Wallet } from "@/features/wallets/api";
import { useWalletBalances, useWallets } from "@/hooks/useWallets";
import { errorText } from "@/host/bridge";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { numberField, SATS } from "@/lib/numbers";
import { cn } from "@/lib/utils";
import { usePrefsStore } from "@/stores/prefs";
import { AlertList, useMarkAlertsRead } from "./AlertList";
import { listAlerts, listBalanceAlerts, setBalanceAlert, type BalanceAlert } from "./api";

/** One wallet's balance alert: its threshold in an input, saved or removed. */
export function BalanceAlertRow({
  wallet,
  alert,
  balance,
}: {
  wallet: Wallet;
  alert: BalanceAlert | undefined;
  balance: number | undefined;
}) {
  const fmt = useFormatAmount();
  const queryClient = useQueryClient();
  // The field shows the stored amount whenever that changes (loaded, saved or removed); in between it keeps
  // what is typed. The row itself stays, so the control the user pressed keeps the focus.
  const stored = alert?.threshold_sats;
  const [text, setText] = useState(stored == null ? "" : stored.toLocaleString("en-US"));
  const [shownStored, setShownStored] = useState(stored);
  if (shownStored !== stored) {
    setShownStored(stored);
    setText(stored == null ? "" : stored.toLocaleString("en-US"));
  }
  const amount = numberField(text, setText, SATS, "Enter an amount in sats");
  const save = useMutation({
    mutationFn: (threshold: number | null) => setBalanceAlert(wallet.id, threshold),
    onSuccess: (_, threshold) => {
      void queryClient.invalidateQueries({ queryKey: [QK.balanceAlerts] });
      toast({
        title: threshold == null ? `Alert removed for ${wallet.name}` : `Alert set for ${wallet.name}`,
        variant: "success",
      });
    },
    onError: (e) => toast({ title: "Couldn't save", description: errorText(e), variant: "destructive" }),
  });
  return (
    // One layout whatever is saved: the line under the name keeps room for the alert's words (two lines, as
    // wide as the name has; the controls go below it in a narrow card), and Remove keeps its room while there
    // is nothing to remove, so a save or a removal moves neither this row's controls nor the rows below.
    <li className="flex flex-wrap items-center justify-between gap-3 py-3">
      <div className="min-w-72 flex-1">
        <p className="text-sm font-medium wrap-anywhere">{wallet.name}</p>
        <p className="min-h-8 text-xs text-muted-foreground">
          Holds {balance == null ? "…" : fmt(balance)}
          {alert && ` · alert at ${fmt(alert.threshold_sats)}`}
          {alert?.is_above && " (over now)"}
        </p>
      </div>
      <div className="shrink-0">
        <div className="flex items-center gap-2">
          <NumberInput
            id={`alert-amount-${wallet.id}`}
            className="w-40"
            placeholder="sats"
            aria-label={`Alert amount for ${wallet.name}`}
            field={amount}
          />
          <Button size="sm" disabled={amount.value === null || save.isPending} onClick={() => save.mutate(amount.value)}>
            Save
          </Button>
          {/* Remove comes and goes with the alert over a stand-in of its size; the stand-in comes first, so a
              Remove that leaves with the focus hands it back to this row's own field. */}
          <span className="grid">
            <span aria-hidden className={cn(buttonVariants({ size: "sm", variant: "ghost" }), "invisible [grid-area:1/1]")}>
              Remove
            </span>
            {alert && (
              <Button
                size="sm"
                variant="ghost"
                className="[grid-area:1/1]"
                disabled={save.isPending}
                onClick={() => save.mutate(null)}
              >
                Remove
              </Button>
            )}
          </span>
        </div>
        {/* The line wraps within the controls' width rather than widen them and move the row. */}
        <NumberLine id={`alert-amount-${wallet.id}`} className="mt-1 w-0 min-w-full" field={amount} />
      </div>
    </li>
  );
}

/** The Alerts tab of Receive: a balance alert per wallet, and the history of every alert. */
export function AlertsTab() {
  const wallets = useWallets();
  const balances = useWalletBalances();
  const thresholds = useQuery({ queryKey: [QK.balanceAlerts], queryFn: listBalanceAlerts });
  const history = useQuery({ queryKey: [QK.alerts, true], queryFn: () => listAlerts(true) });
  const autoCheckMinutes = usePrefsStore((s) => s.autoCheckMinutes);
  const markRead = useMarkAlertsRead();
  const eligible = (wallets.data ?? []).filter((w) => !w.archived && w.source_type !== "manual");
  const events = history.data ?? [];

  return (
    <div className="grid items-start gap-4 xl:grid-cols-2">
      <Card className="min-w-0">
        <CardHeader>
          <CardTitle>Balance alerts</CardTitle>
          <CardDescription>
            Get told when a wallet goes over an amount, for example a hot wallet that's due to move coins to cold
            storage. Pelto only tells you; moving coins is up to you.
          </CardDescription>
        </CardHeader>
        <CardContent>
          {eligible.length === 0 ? (
            <p className="text-sm text-muted-foreground">Add a wallet first.</p>
          ) : (
            <ul className="divide-y">
              {eligible.map((w) => {
                const alert = thresholds.data?.find((a) => a.wallet_id === w.id);
                return (
                  <BalanceAlertRow
                    key={w.id}
                    wallet={w}
                    alert={alert}
                    balance={balances.data?.find((b) => b.wallet_id === w.id)?.balance_sats}
                  />
                );
              })}
            </ul>
          )}
          <p className="pt-3 text-xs text-muted-foreground">
            Alerts are worked out after each sync and address check, while Pelto is open.{" "}
            {autoCheckMinutes > 0
              ? `Pelto checks every ${autoCheckMinutes} minutes.`
              : "Turn on regular checks in Settings → Receiving."}
          </p>
        </CardContent>
      </Card>
      <Card className="min-w-0">
        <CardHeader className="flex flex-row items-start justify-between gap-4 space-y-0">
          <div className="space-y-1.5">
            <CardTitle>History</CardTitle>
            <CardDescription>The last 100 alerts.</CardDescription>
          </div>
          {/* Stays once every alert is read, only disabled, so a press from the keyboard keeps its place. */}
          {events.length > 0 && (
            <Button
              variant="outline"
              size="sm"
              disabled={markRead.isPending || events.every((e) => e.read_at)}
              onClick={() => markRead.mutate(undefined)}
            >
              Mark all read
            </Button>
          )}
        </CardHeader>
        <CardContent>
          {events.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-8 text-sm text-muted-foreground">
              <BellOff className="h-5 w-5" />
              No alerts yet.
            </div>
          ) : (
            <AlertList events={events} />
          )}
        </CardContent>
      </Card>
    </div>
  );
}
