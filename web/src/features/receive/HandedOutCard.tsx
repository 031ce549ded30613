import { Badge } from "@/components/ui/badge";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { cn } from "@/lib/utils";
import type { ReceiveAddress } from "./api";

/** The wallet's handed-out addresses, newest first; choosing one shows it in the address card. */
export function HandedOutCard({
  addresses,
  shownId,
  onSelect,
}: {
  addresses: ReceiveAddress[];
  shownId: string | undefined;
  onSelect: (id: string) => void;
}) {
  const fmt = useFormatAmount();
  return (
    <Card>
      <CardHeader>
        <CardTitle>Handed out</CardTitle>
        <CardDescription>Newest first. Sync to see which ones received coins.</CardDescription>
      </CardHeader>
      <CardContent className="space-y-1">
        {addresses.map((a) => (
          <button
            key={a.id}
            type="button"
            data-testid="handed-out-row"
            aria-current={a.id === shownId ? "true" : undefined}
            onClick={() => onSelect(a.id)}
            className={cn(
              "flex w-full items-center gap-3 rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent",
              a.id === shownId && "bg-secondary",
            )}
          >
            <span className="w-10 shrink-0 text-muted-foreground">#{a.index}</span>
            <span className="whitespace-nowrap font-mono">
              {a.address.slice(0, 10)}…{a.address.slice(-6)}
            </span>
            {a.label && <span className="min-w-0 wrap-anywhere text-muted-foreground">{a.label}</span>}
            <span className="ml-auto flex shrink-0 gap-1">
              {a.used ? (
                <Badge variant="success">{a.received_sats > 0 ? fmt(a.received_sats) : "Used"}</Badge>
              ) : (
                <Badge variant="muted">Waiting</Badge>
              )}
              {a.device_checked_at && <Badge variant="outline">Checked</Badge>}
            </span>
          </button>
        ))}
      </CardContent>
    </Card>
  );
}
