import { cn } from "@/lib/utils";

/**
 * An error text shown in place, marked as an alert; a txid, address or path in it wraps inside its box.
 * `reserved` keeps a line's room while there is no error, so the controls below stay where they are when one
 * comes (a longer error still takes the lines it needs); `className` then places that room.
 */
export function ErrorLine({
  message,
  className,
  id,
  reserved,
}: {
  message: string | null | undefined;
  className?: string;
  id?: string;
  reserved?: boolean;
}) {
  const line = message ? (
    <p id={id} role="alert" className={cn("text-sm text-destructive wrap-anywhere", !reserved && className)}>
      {message}
    </p>
  ) : null;
  return reserved ? <div className={cn("min-h-5", className)}>{line}</div> : line;
}
