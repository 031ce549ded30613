import { describe, expect, it } from "vitest";
import { trendOf } from "./trend";

const snap = (taken_at: string, composite_score: number) => ({ taken_at, composite_score });

describe("the health trend", () => {
  it("runs oldest first and names each date once on the axis", () => {
    const { points, ticks } = trendOf([
      snap("2025-12-15T08:00:00Z", 70),
      snap("2025-12-14T18:00:00Z", 60),
      snap("2025-12-14T09:00:00Z", 55),
      snap("2025-12-12T09:00:00Z", 50),
    ]);
    expect(points.map((p) => [p.date, p.score])).toEqual([
      ["Dec 12", 50],
      ["Dec 14", 55],
      ["Dec 14", 60],
      ["Dec 15", 70],
    ]);
    expect(ticks.map((at) => points[at].date)).toEqual(["Dec 12", "Dec 14", "Dec 15"]);
  });
});
