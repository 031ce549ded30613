/** One labelled value of the heir view; nothing when the value is empty. */
export function PacketField({ label, value }: { label: string; value: string | null | undefined }) {
  if (!value) return null;
  return (
    <p className="text-xs">
      <span className="text-muted-foreground">{label}: </span>
      <span className="break-all font-mono">{value}</span>
    </p>
  );
}
