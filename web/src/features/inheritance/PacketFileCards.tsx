// The export cards (the family letter and the advanced packet, as files) and the import card.
import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { FileDown, FileText, FileUp, ShieldCheck } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { ExportButton } from "@/components/ExportButton";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Checkbox } from "@/components/ui/checkbox";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { invalidateAll } from "@/lib/queryClient";
import { cn } from "@/lib/utils";
import {
  exportInheritancePacket,
  importInheritancePacket,
  INHERITANCE_KEYS,
  type ExportFormat,
  type PacketImportResult,
} from "./api";

export const LETTER_TEMPLATES = [
  { value: "family", label: "Simple family", hint: "Plain steps for someone with no bitcoin background." },
  {
    value: "single_sig_cold",
    label: "Single-sig cold storage",
    hint: "One hardware wallet and one written backup of its words.",
  },
  { value: "multisig", label: "Technical multisig", hint: "Several signing devices, some needed together. Lists each one." },
] as const;

// Long labels wrap inside the card at the narrowest window.
const WRAP = "h-auto min-h-9 whitespace-normal py-2";

type Template = (typeof LETTER_TEMPLATES)[number]["value"];

interface ExportChoice {
  format: ExportFormat;
  includeNotes: boolean;
  includeArchived: boolean;
  includeBasis?: boolean;
  template?: Template;
}

/** The export buttons' mutation: a success toast naming the file; nothing when the dialog was closed. */
function useExportPacket() {
  return useMutation({
    mutationFn: (choice: ExportChoice) =>
      exportInheritancePacket({
        format: choice.format,
        includeNotes: choice.includeNotes,
        includeArchived: choice.includeArchived,
        includeBasis: choice.format === "json" && choice.includeBasis === true,
        template: choice.template ?? "family",
      }),
    onSuccess: (name) => {
      if (name) toast({ title: "File saved", description: name, variant: "success" });
    },
    onError: (error) => toast({ title: "Export failed", description: errorText(error), variant: "destructive" }),
  });
}

function PacketNotice() {
  return (
    <div className="rounded-md border bg-muted/40 p-3 text-sm">
      <p className="flex items-center gap-2 font-medium">
        <ShieldCheck className="h-4 w-4" aria-hidden /> What this packet does not contain
      </p>
      <p className="mt-1 text-muted-foreground">
        No seed words, no PINs or passwords, no vault passphrase, no private keys. It can't move bitcoin. It tells your
        family what exists and where you keep the real keys, which you fill in by hand on the printed copy.
      </p>
    </div>
  );
}

function LabelledBox(props: {
  id: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
  children: React.ReactNode;
}) {
  return (
    <div className="flex items-center gap-2">
      <Checkbox
        id={props.id}
        checked={props.checked}
        disabled={props.disabled}
        onCheckedChange={(value) => props.onChange(value === true)}
      />
      <Label htmlFor={props.id} className={cn(props.disabled && "text-muted-foreground")}>
        {props.children}
      </Label>
    </div>
  );
}

/** The family letter and the advanced packet; the archived box starts with the page's value once. */
export function ExportCards({ showArchived }: { showArchived: boolean }) {
  const [includeArchived, setIncludeArchived] = useState(showArchived);
  const [includeNotes, setIncludeNotes] = useState(false);
  const [template, setTemplate] = useState<Template>("family");
  const [advancedFormat, setAdvancedFormat] = useState<"markdown" | "json">("markdown");
  const [includeBasis, setIncludeBasis] = useState(false);
  // One export runs at a time (the buttons show it), so one mutation serves the four.
  const packet = useExportPacket();
  const flags = { includeNotes, includeArchived };
  const hint = LETTER_TEMPLATES.find((t) => t.value === template)?.hint;
  const basisUsable = advancedFormat === "json";
  return (
    <div className="space-y-3">
      <div className="grid gap-6 md:grid-cols-2">
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center gap-2">
              <FileText className="h-5 w-5" aria-hidden /> Simple letter (for family)
            </CardTitle>
            <CardDescription>
              Plain English steps and what to expect. Family can open it in Pelto to see the bitcoin. Spending still
              needs the hardware wallet or seed backup you already keep. The technical data sits at the very bottom of
              the file. This is not a backup of your vault; for that, use Settings, Encrypted vault backup.
            </CardDescription>
          </CardHeader>
          <CardContent className="space-y-3">
            <div className="space-y-1.5">
              <Select value={template} onValueChange={(v) => setTemplate(v as Template)}>
                <SelectTrigger aria-label="Letter template">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {LETTER_TEMPLATES.map((t) => (
                    <SelectItem key={t.value} value={t.value}>
                      {t.label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
              <p className="text-xs text-muted-foreground">{hint}</p>
            </div>
            <div className="flex flex-col items-stretch gap-2">
              <ExportButton kinds="letter" className={WRAP} onClick={() => packet.mutate({ format: "letter", template, ...flags })}>
                Download simple letter (for family)
              </ExportButton>
              <ExportButton
                kinds="letter_pdf"
                variant="outline"
                className={WRAP}
                onClick={() => packet.mutate({ format: "letter_pdf", template, ...flags })}
              >
                Printable PDF, with blanks to fill in by hand
              </ExportButton>
            </div>
            {/* The printed steps name the letter file under the name its save offers. */}
            <p className="text-xs text-muted-foreground">
              The printout asks your family to import the simple letter in Pelto: download it too, and keep it, named
              letter-for-family.md, with the printout.
            </p>
            <PacketNotice />
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center gap-2">
              <FileDown className="h-5 w-5" aria-hidden /> Advanced packet (Sparrow / helper)
            </CardTitle>
            <CardDescription>
              Full wallet details for someone technical. Never RPC passwords, your vault passphrase, or seeds. A cookie
              file is listed by path only. Also not a vault backup.
            </CardDescription>
          </CardHeader>
          <CardContent className="space-y-3">
            <Select value={advancedFormat} onValueChange={(v) => setAdvancedFormat(v as "markdown" | "json")}>
              <SelectTrigger aria-label="Advanced packet format">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="markdown">Markdown (readable)</SelectItem>
                <SelectItem value="json">JSON (importable)</SelectItem>
              </SelectContent>
            </Select>
            <LabelledBox
              id="export-basis"
              checked={includeBasis && basisUsable}
              disabled={!basisUsable}
              onChange={setIncludeBasis}
            >
              Include cost basis (JSON only; never in the family letter)
            </LabelledBox>
            <div className="flex flex-col items-stretch gap-2">
              <ExportButton
                kinds={["markdown", "json"]}
                variant="outline"
                className={WRAP}
                onClick={() => packet.mutate({ format: advancedFormat, includeBasis, template: "family", ...flags })}
              >
                Download advanced packet (Sparrow / helper)
              </ExportButton>
              <ExportButton
                kinds="markdown_pdf"
                variant="outline"
                className={WRAP}
                onClick={() => packet.mutate({ format: "markdown_pdf", template: "family", ...flags })}
              >
                Printable recovery packet (PDF)
              </ExportButton>
            </div>
            <p className="text-xs text-muted-foreground">
              Each wallet gets structured recovery details: type, where its public keys are, the hardware model, and
              next steps.
            </p>
          </CardContent>
        </Card>
      </div>
      <div className="flex flex-wrap gap-x-6 gap-y-2">
        <LabelledBox id="export-notes" checked={includeNotes} onChange={setIncludeNotes}>
          Include my notes and letter in either file (the vault must be unlocked)
        </LabelledBox>
        <LabelledBox id="export-archived" checked={includeArchived} onChange={setIncludeArchived}>
          Include archived wallets
        </LabelledBox>
      </div>
    </div>
  );
}

function importToast(result: PacketImportResult) {
  const n = result.created.length;
  const k = result.skipped.length;
  const parts = [];
  if (k > 0) parts.push(`${k} skipped. See the list below.`);
  if (result.cleared.length > 0) parts.push("Some cosigner details were left out. See the list below.");
  if (result.letter_saved) parts.push("The letter was saved to your notes.");
  toast({
    title: n > 0 ? `Imported ${n} wallet${n === 1 ? "" : "s"}` : "Nothing new imported",
    description: parts.length > 0 ? parts.join(" ") : undefined,
    variant: n > 0 ? "success" : "default",
  });
}

/** Choose a letter or packet file; the last result stays listed under the button. */
export function ImportCard() {
  const queryClient = useQueryClient();
  const [last, setLast] = useState<PacketImportResult | null>(null);
  const run = useMutation({
    mutationFn: importInheritancePacket,
    onSuccess: (result) => {
      if (!result) return;
      invalidateAll(queryClient, [QK.wallets, QK.portfolioSummary, "inheritance-packet", QK.snapshotWallets]);
      if (result.letter_saved) {
        // The saved letter must reach the letter card, never be overwritten by its stale empty field.
        void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.config });
        void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.letter, exact: true });
      }
      importToast(result);
      setLast(result);
    },
    onError: (error) => toast({ title: "Import failed", description: errorText(error), variant: "destructive" }),
  });
  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <FileUp className="h-5 w-5" aria-hidden /> Import a letter or packet
        </CardTitle>
        <CardDescription>
          Creates watch-only wallets from the file, the same way Add Wallet does. No private keys, and no node passwords
          are ever read or filled in. Balances in the file show as "last known" until you sync.
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-2 text-sm">
        <Button variant="outline" disabled={run.isPending} onClick={() => run.mutate()}>
          Import a letter or packet…
        </Button>
        {last ? (
          <div className="space-y-1" data-testid="import-result">
            {last.created.length > 0 ? <p className="text-success">Imported: {last.created.join(", ")}</p> : null}
            {last.letter_saved ? (
              <p>The letter from the file was saved (encrypted) under "Letter / notes".</p>
            ) : null}
            {last.letter_note ? <p className="text-muted-foreground">{last.letter_note}</p> : null}
            {last.skipped.map(([name, reason], i) => (
              <p key={i} className="text-muted-foreground">
                Skipped {name}: {reason}
              </p>
            ))}
            {last.cleared.map(([name, what], i) => (
              <p key={i} className="text-muted-foreground">
                In {name}, {what}
              </p>
            ))}
          </div>
        ) : null}
      </CardContent>
    </Card>
  );
}
