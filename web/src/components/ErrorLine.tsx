import { cn } from "@/lib/utils";

/** An error text shown in place, marked as an alert; a txid, address or path in it wraps inside its box. */
export function ErrorLine({ message, className, id }: { message: string | null | undefined; className?: string; id?: string }) {
  if (!message) return null;
  return (
    <p id={id} role="alert" className={cn("text-sm text-destructive wrap-anywhere", className)}>
      {message}
    </p>
  );
}
