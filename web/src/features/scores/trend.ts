// The Health trend's points and axis ticks, apart from the page so the rules are tested without a chart.
import type { HealthSnapshot } from "./commands";

export interface TrendPoint {
  /** Position from the oldest snapshot: the axis key, unique where dates are not. */
  at: number;
  date: string;
  score: number;
}

const dateLabel = (takenAt: string) => new Date(takenAt).toLocaleDateString(undefined, { month: "short", day: "numeric" });

/**
 * The history (newest first, as answered) as points oldest first, and the ticks of the date axis: the
 * first point of each date, so a day with several snapshots is named once.
 */
export function trendOf(history: readonly Pick<HealthSnapshot, "taken_at" | "composite_score">[]): {
  points: TrendPoint[];
  ticks: number[];
} {
  const points = [...history].reverse().map((s, at) => ({ at, date: dateLabel(s.taken_at), score: s.composite_score }));
  const ticks = points.filter((p, i) => i === 0 || p.date !== points[i - 1].date).map((p) => p.at);
  return { points, ticks };
}
