import { useState } from "react";
import { Check, Copy } from "lucide-react";
import { Button } from "@/components/ui/button";

/** A block of public text in monospace with a button that copies it. */
export function CopyCode({ heading, text, name }: { heading?: string; text: string; name: string }) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    void navigator.clipboard?.writeText(text).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1500);
      },
      () => undefined,
    );
  };
  return (
    <div className="space-y-1">
      <div className="flex items-center justify-between gap-2">
        {heading ? <span className="text-xs text-muted-foreground">{heading}</span> : <span />}
        <Button variant="ghost" size="sm" aria-label={`Copy ${name}`} onClick={copy}>
          {copied ? <Check /> : <Copy />}
          Copy
        </Button>
      </div>
      <pre className="whitespace-pre-wrap break-all rounded-md bg-secondary p-2 font-mono text-xs" aria-label={name}>
        {text}
      </pre>
    </div>
  );
}
