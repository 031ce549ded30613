import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { SATS_PER_BTC } from "@/lib/format";

/** The amount field's text in BTC as whole sats, rounded to the nearest integer (an empty field gives 0). */
export function amountSatsFromBtc(text: string): number {
  return Math.round(Number(text) * SATS_PER_BTC);
}

/** Copies a PSBT to the clipboard and says how it went. */
export async function copyPsbt(psbt: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error("the clipboard is not available here");
    await navigator.clipboard.writeText(psbt);
    toast({ title: "PSBT copied", variant: "success" });
  } catch (e) {
    toast({ title: "Couldn't copy", description: errorText(e), variant: "destructive" });
  }
}
