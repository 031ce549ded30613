import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Bell } from "lucide-react";
import { Link } from "react-router-dom";
import { QK } from "@/api/queryKeys";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { timeAgo } from "@/lib/format";
import { listAlerts, markAlertsRead, type AlertEvent, type AlertKind } from "./api";

export const ALERT_KIND_LABELS: Record<AlertKind, string> = {
  balance_over: "Balance",
  receive_paid: "Received",
  saved_used: "Address used",
  list_low: "Running low",
};

/** Marks the given alerts read (every unread one without ids) and refreshes every alert query. */
export function useMarkAlertsRead() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (ids?: string[]) => markAlertsRead(ids ?? null),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: [QK.alerts] }),
  });
}

function kindVariant(e: AlertEvent): "muted" | "warning" | "success" {
  if (e.read_at) return "muted";
  return e.kind === "list_low" ? "warning" : "success";
}

/** One line per alert: its kind, its message and its age. */
export function AlertList({ events }: { events: AlertEvent[] }) {
  return (
    <ul className="divide-y">
      {events.map((e) => (
        <li key={e.id} className="flex items-start gap-3 py-2 text-sm">
          <Badge variant={kindVariant(e)} className="shrink-0">
            {ALERT_KIND_LABELS[e.kind] ?? e.kind}
          </Badge>
          <span className={"min-w-0 flex-1 break-words " + (e.read_at ? "text-muted-foreground" : "")}>{e.message}</span>
          <span className="shrink-0 whitespace-nowrap text-xs text-muted-foreground">{timeAgo(e.created_at)}</span>
        </li>
      ))}
    </ul>
  );
}

const PANEL_LIMIT = 6;

/** The newest unread alerts, for the top of the Today page; nothing at all when there are none. */
export function AlertsPanel() {
  const alerts = useQuery({ queryKey: [QK.alerts, false], queryFn: () => listAlerts(false) });
  const markRead = useMarkAlertsRead();
  const events = alerts.data ?? [];
  if (events.length === 0) return null;
  return (
    <Card aria-label="Alerts">
      <CardHeader className="flex flex-row items-start justify-between gap-4 space-y-0">
        <div className="space-y-1.5">
          <CardTitle className="flex items-center gap-2">
            <Bell className="h-4 w-4" />
            Alerts
          </CardTitle>
          <CardDescription>From your last sync or address check.</CardDescription>
        </div>
        <div className="flex shrink-0 gap-2">
          <Button variant="link" size="sm" asChild>
            <Link to="/receive?tab=alerts">All alerts</Link>
          </Button>
          <Button variant="outline" size="sm" onClick={() => markRead.mutate(undefined)}>
            Mark read
          </Button>
        </div>
      </CardHeader>
      <CardContent>
        <AlertList events={events.slice(0, PANEL_LIMIT)} />
        {events.length > PANEL_LIMIT && (
          <p className="pt-2 text-xs text-muted-foreground">And {events.length - PANEL_LIMIT} more.</p>
        )}
      </CardContent>
    </Card>
  );
}
