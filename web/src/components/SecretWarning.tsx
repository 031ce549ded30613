import { SECRET_WARNINGS, type SecretKind } from "@/lib/secretScreen";

/** The warning under a field whose text holds a spending secret; nothing when it holds none. */
export function SecretWarning({ kind }: { kind: SecretKind | null }) {
  if (kind === null) return null;
  return (
    <div role="alert" className="rounded-md border border-destructive/50 p-3 text-sm text-destructive">
      {SECRET_WARNINGS[kind]}
    </div>
  );
}
