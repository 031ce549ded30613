import { useCallback } from "react";
import { formatAmount } from "@/lib/format";
import { usePrefsStore } from "@/stores/prefs";

/** `formatAmount` in the user's display unit. */
export function useFormatAmount(): (sats: number, decimals?: number) => string {
  const unit = usePrefsStore((s) => s.displayUnit);
  return useCallback((sats: number, decimals?: number) => formatAmount(sats, unit, decimals), [unit]);
}
