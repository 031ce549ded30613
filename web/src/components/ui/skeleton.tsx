import type * as React from "react";
import { cn } from "@/lib/utils";

/** A rounded block that pulses while data loads. */
export function Skeleton({ className, ...props }: React.HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("animate-pulse rounded-md bg-muted", className)} {...props} />;
}
