import { useState, type ReactNode } from "react";
import { BookOpen, CheckCircle2, Circle, ShieldAlert } from "lucide-react";
import { openProjectLink } from "@/features/settings/api";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { toast } from "@/components/ui/toast-store";

export const IMPORT_HELP_URL = "https://pelto.app/help/import";

const CHECKLIST = [
  "I'm copying from my wallet's export or settings screen, not from my seed backup.",
  "What I copied starts with xpub, ypub, zpub or Zpub, or with wpkh( / wsh( / tr( / sh(, or it is an address.",
  'It does not contain "prv" and it is not a list of 12 or 24 words.',
  "I know which wallet it came from, so I can name it here.",
  "If it's a multisig, I have the descriptor (or every cosigner's xpub, fingerprint and path).",
];

function Code({ children }: { children: ReactNode }) {
  return <code className="rounded bg-secondary px-1 font-mono text-xs">{children}</code>;
}

export function ImportHelp() {
  const [ticked, setTicked] = useState<boolean[]>(() => CHECKLIST.map(() => false));

  function openHelp() {
    openProjectLink("help_import").catch(() => {
      toast({ title: "Open this in your browser", description: IMPORT_HELP_URL });
    });
  }

  return (
    <div className="space-y-4 text-sm">
      <Tabs defaultValue="sparrow">
        <TabsList>
          <TabsTrigger value="sparrow">Sparrow</TabsTrigger>
          <TabsTrigger value="electrum">Electrum</TabsTrigger>
          <TabsTrigger value="hardware">Hardware wallet</TabsTrigger>
        </TabsList>
        <TabsContent value="sparrow">
          <ol className="list-decimal space-y-1 pl-5">
            <li>
              Open the wallet in Sparrow and go to its <b>Settings</b> tab.
            </li>
            <li>
              Copy the <b>Output Descriptor</b> shown there (or use <b>Export…</b> and choose Output Descriptor).
            </li>
            <li>Paste it into Pelto under Add wallet. For a multisig, the one descriptor covers every cosigner.</li>
          </ol>
        </TabsContent>
        <TabsContent value="electrum">
          <ol className="list-decimal space-y-1 pl-5">
            <li>
              Open the wallet in Electrum and choose <b>Wallet → Information</b>.
            </li>
            <li>
              Copy the <b>Master Public Key</b> (it starts with zpub for a native segwit wallet).
            </li>
            <li>
              Paste it into Pelto. If Electrum shows the derivation path and fingerprint, add them too; they help with
              signing later.
            </li>
          </ol>
          <p className="mt-2 text-xs text-muted-foreground">
            Never use Electrum's "Show seed" or "Export private keys" for this.
          </p>
        </TabsContent>
        <TabsContent value="hardware">
          <p>
            The simplest way is to connect the hardware wallet to Sparrow (or the maker's own app), let it read the
            public key, and copy the descriptor from there as in the Sparrow tab. With a Trezor, open Trezor Suite, pick
            the account, and choose <b>Details → Show public key</b> (confirm on the device). Copy that xpub or zpub.
          </p>
          <p className="mt-2 text-xs text-muted-foreground">
            The device never shows its seed for this. If a screen asks you to type or reveal your seed, stop: that's not
            the export.
          </p>
        </TabsContent>
      </Tabs>

      <div>
        <h4 className="font-medium">Why a descriptor is better than an xpub</h4>
        <p className="text-muted-foreground">
          An xpub alone doesn't say which address type or path it uses, so a tool may have to guess and can show the
          wrong addresses. A descriptor says it all: the script type, the key, its fingerprint and path, and for a
          multisig every cosigner and the threshold. It is still public: it can watch coins but never spend them.
        </p>
      </div>

      <div role="note" className="flex gap-2 rounded-md border border-destructive/50 p-3">
        <ShieldAlert className="mt-0.5 h-4 w-4 shrink-0 text-destructive" />
        <div>
          <h4 className="font-medium">How to know it isn't a secret</h4>
          <p className="text-muted-foreground">
            Public: starts with <Code>xpub</Code>, <Code>ypub</Code>, <Code>zpub</Code> or <Code>Zpub</Code>, or is
            a descriptor like <Code>wpkh([…]xpub…/0/*)</Code>, or an address like{" "}
            <Code>bc1q…</Code>. Secret, never paste: anything with <Code>prv</Code> in it (xprv, zprv), a list of 12 or
            24 words, or a 51–52 character key starting with 5, K or L. Pelto refuses those, but the safest secret is
            one that is never typed anywhere.
          </p>
        </div>
      </div>

      <div>
        <h4 className="mb-2 font-medium">Import checklist</h4>
        <ul className="space-y-1">
          {CHECKLIST.map((item, i) => (
            <li key={i}>
              <button
                type="button"
                aria-pressed={ticked[i]}
                className="flex items-start gap-2 text-left"
                onClick={() => setTicked((t) => t.map((v, j) => (j === i ? !v : v)))}
              >
                {ticked[i] ? (
                  <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0 text-success" />
                ) : (
                  <Circle className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
                )}
                <span>{item}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>

      <Button variant="link" size="sm" className="h-auto px-0" onClick={openHelp}>
        More help at {IMPORT_HELP_URL}
      </Button>
    </div>
  );
}

export function ImportHelpDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>How to export a watch-only key</DialogTitle>
          <DialogDescription>
            Pelto needs only the public side of your wallet. Here's where to find it, and how to be sure it's not a
            secret.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <ImportHelp />
        </DialogBody>
      </DialogContent>
    </Dialog>
  );
}

export function GettingStarted({ onAdd }: { onAdd: () => void }) {
  return (
    <Card>
      <CardHeader>
        <div className="flex items-center gap-2">
          <BookOpen className="h-5 w-5" />
          <CardTitle>Add your first wallet</CardTitle>
        </div>
        <CardDescription>
          Pelto watches your bitcoin from its public keys. Export a descriptor (best) or an xpub from the wallet you
          already use, paste it under Add wallet, and Pelto shows your coins. Then connect a node on the Node page, or
          use a public server.
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-6">
        <Button onClick={onAdd}>Add wallet</Button>
        <ImportHelp />
      </CardContent>
    </Card>
  );
}
