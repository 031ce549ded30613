import { useEffect, useState } from "react";

/** A score from 0 to 100 as a ring: an arc that grows to the value, the rounded score in the middle. */
export function ScoreRing({ score, label, size = 96 }: { score: number | null | undefined; label: string; size?: number }) {
  const has = typeof score === "number" && Number.isFinite(score);
  const value = has ? Math.min(100, Math.max(0, score)) : 0;
  const radius = (size - 8) / 2;
  const circumference = 2 * Math.PI * radius;
  // The arc starts empty and moves to the value on the next frame, so it animates in.
  const [shown, setShown] = useState(0);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(value));
    return () => cancelAnimationFrame(frame);
  }, [value]);
  const name = `${label}: ${has ? `${Math.round(value)} out of 100` : "no data"}`;
  return (
    <div role="img" aria-label={name} className="relative inline-flex items-center justify-center" style={{ width: size, height: size }}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} className="animate-ring-in -rotate-90" aria-hidden>
        <circle cx={size / 2} cy={size / 2} r={radius} fill="none" strokeWidth={8} className="stroke-secondary" />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          strokeWidth={8}
          strokeLinecap="round"
          className="stroke-bitcoin"
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - shown / 100)}
          style={{ transition: "stroke-dashoffset 900ms cubic-bezier(0.22, 1, 0.36, 1)" }}
        />
      </svg>
      <span className="absolute text-base font-semibold tabular-nums">{has ? Math.round(value) : "—"}</span>
    </div>
  );
}
