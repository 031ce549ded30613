import { CopyButton } from "@/components/CopyButton";

/**
 * A block of public text in monospace with a copy button labelled "Copy" ("{name} copied" once done);
 * `whose` tells blocks of one name apart for screen readers.
 */
export function CopyCode({ heading, text, name, whose }: { heading?: string; text: string; name: string; whose?: string }) {
  const accessibleName = `Copy ${name.toLowerCase()}${whose ? ` of ${whose}` : ""}`;
  return (
    <div className="space-y-1">
      <div className="flex items-center justify-between gap-2">
        {heading ? <span className="text-xs text-muted-foreground">{heading}</span> : <span />}
        <CopyButton text={text} what={name} label="Copy" name={accessibleName} />
      </div>
      <pre className="whitespace-pre-wrap break-all rounded-md bg-secondary p-2 font-mono text-xs" aria-label={name}>
        {text}
      </pre>
    </div>
  );
}
