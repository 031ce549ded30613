import { CopyButton } from "@/components/CopyButton";

/** A block of public text in monospace with a copy button ("{name} copied" once done). */
export function CopyCode({ heading, text, name }: { heading?: string; text: string; name: string }) {
  return (
    <div className="space-y-1">
      <div className="flex items-center justify-between gap-2">
        {heading ? <span className="text-xs text-muted-foreground">{heading}</span> : <span />}
        <CopyButton text={text} what={name} />
      </div>
      <pre className="whitespace-pre-wrap break-all rounded-md bg-secondary p-2 font-mono text-xs" aria-label={name}>
        {text}
      </pre>
    </div>
  );
}
