import { Copy } from "lucide-react";
import { Button } from "@/components/ui/button";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";

/** Writes the text to the clipboard and says so in a toast: "{what} copied", or "Couldn't copy". */
export async function copyToClipboard(text: string, what: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error("the clipboard is not available here");
    await navigator.clipboard.writeText(text);
    toast({ title: `${what} copied`, variant: "success" });
  } catch (e) {
    toast({ title: "Couldn't copy", description: errorText(e), variant: "destructive" });
  }
}

/**
 * A small outline button that copies `text`; its label defaults to "Copy " and the lower-cased `what`.
 * `name` is its accessible name when several buttons with one short label stand together.
 */
export function CopyButton({ text, what, label, name }: { text: string; what: string; label?: string; name?: string }) {
  return (
    <Button type="button" variant="outline" size="sm" aria-label={name} onClick={() => void copyToClipboard(text, what)}>
      <Copy />
      {label ?? `Copy ${what.toLowerCase()}`}
    </Button>
  );
}
