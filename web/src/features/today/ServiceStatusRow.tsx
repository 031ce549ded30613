import { cn } from "@/lib/utils";
import type { ServiceState } from "./todayRules";

const STATE_TEXT: Record<ServiceState, string> = {
  ok: "Reachable",
  down: "Unreachable",
  unset: "Not set up",
  checking: "Checking…",
};

const DOT: Record<ServiceState, string> = {
  ok: "bg-success",
  down: "bg-destructive",
  unset: "bg-muted-foreground/50",
  checking: "bg-muted-foreground/50 animate-pulse",
};

/** One service of the node card: a dot and the label; its state above a detail on the right. */
export function ServiceStatusRow({ label, state, detail }: { label: string; state: ServiceState; detail: string }) {
  return (
    <div className="flex items-center justify-between gap-4 py-2" data-testid="service-row" data-state={state}>
      <div className="flex shrink-0 items-center gap-2 whitespace-nowrap">
        <span className={cn("h-2.5 w-2.5 rounded-full", DOT[state])} aria-hidden />
        <span className="text-sm font-medium">{label}</span>
      </div>
      <div className="text-right">
        <div className="text-sm">{STATE_TEXT[state]}</div>
        <div className="font-mono text-xs text-muted-foreground tabular-nums">{detail}</div>
      </div>
    </div>
  );
}
