// Pieces the Security, Health and Privacy pages share: colour bands, the big score card and action rows.
import type { ReactNode } from "react";
import { AlertTriangle } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Progress } from "@/components/ui/progress";
import type { ActionPriority, RecommendedAction } from "./commands";

/** 80 and above success, 50 and above warning, else destructive; a missing score counts as 0. */
export function bandClass(score: number | null | undefined): string {
  const s = score ?? 0;
  return s >= 80 ? "text-success" : s >= 50 ? "text-warning" : "text-destructive";
}

export function priorityClass(priority: ActionPriority | string): string {
  switch (priority) {
    case "critical":
      return "text-destructive";
    case "high":
      return "text-warning";
    case "medium":
      return "text-foreground";
    default:
      return "text-muted-foreground";
  }
}

export const capitalise = (word: string) => (word ? word[0].toUpperCase() + word.slice(1) : word);

/** A card with the score in large digits (or "—"), an icon in the band colour and a bar below. */
export function ScoreCard({ title, score, icon }: { title: string; score: number | null | undefined; icon: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className="space-y-3">
        <div className={`flex items-center gap-3 ${bandClass(score)}`}>
          <span className="text-4xl font-bold tabular-nums" data-testid="score-value">
            {score ?? "—"}
          </span>
          {icon}
        </div>
        <Progress value={score ?? 0} aria-label={title} />
      </CardContent>
    </Card>
  );
}

/** One bordered row per action, in the order given. */
export function ActionRows({ actions, showPoints }: { actions: RecommendedAction[]; showPoints: boolean }) {
  return (
    <ul className="space-y-2">
      {actions.map((action) => (
        <li key={action.id} className="flex items-start gap-3 rounded-md border border-border p-3" data-testid="action-row">
          <AlertTriangle className={`mt-0.5 h-4 w-4 shrink-0 ${priorityClass(action.priority)}`} aria-hidden />
          <div className="min-w-0 flex-1 space-y-1">
            <div className="flex flex-wrap items-center gap-2">
              <span className="font-medium">{action.title}</span>
              <Badge variant="outline">{capitalise(action.priority)}</Badge>
            </div>
            <p className="text-sm text-muted-foreground">{action.description}</p>
          </div>
          {showPoints ? (
            <span className="shrink-0 text-sm tabular-nums text-muted-foreground">+{action.points_available} pts</span>
          ) : null}
        </li>
      ))}
    </ul>
  );
}
