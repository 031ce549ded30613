import { cn } from "@/lib/utils";

/**
 * An error text shown in place, marked as an alert; a txid, address or path in it wraps inside its box. With
 * `keepRoom`, a line's room stays where it shows while there is no error (`className` then places that room),
 * so nothing below moves as an error comes or goes.
 */
export function ErrorLine({
  message,
  className,
  id,
  keepRoom,
}: {
  message: string | null | undefined;
  className?: string;
  id?: string;
  keepRoom?: boolean;
}) {
  const line = message ? (
    <p id={id} role="alert" className={cn("text-sm text-destructive wrap-anywhere", !keepRoom && className)}>
      {message}
    </p>
  ) : null;
  return keepRoom ? <div className={cn("min-h-5", className)}>{line}</div> : line;
}
