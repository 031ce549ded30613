import { cn } from "@/lib/utils";

/** An error text shown in place, marked as an alert; a txid, address or path in it wraps inside its box. */
export function ErrorLine({ message, className }: { message: string | null | undefined; className?: string }) {
  if (!message) return null;
  return (
    <p role="alert" className={cn("text-sm text-destructive wrap-anywhere", className)}>
      {message}
    </p>
  );
}
