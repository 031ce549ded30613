import { useEffect, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle } from "lucide-react";
import { ErrorLine } from "@/components/ErrorLine";
import { SecretWarned } from "@/components/SecretWarning";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { Textarea } from "@/components/ui/textarea";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { useSecretFields } from "@/hooks/useSecretFields";
import { classifyNote } from "@/lib/secretScreen";
import { deviceWord, usePlatform } from "@/lib/platform";
import {
  getInheritanceInstructions,
  getInheritancePacket,
  INHERITANCE_KEYS,
  saveInheritanceInstructions,
  type PacketWallet,
} from "./api";
import { PacketField } from "./PacketField";
import { mayReplaceUnreadable } from "./savedText";

export const WALLET_KIND_LABELS: Record<string, string> = {
  descriptor: "Descriptor",
  xpub: "Extended public key",
  multisig: "Multisig",
  address_only: "Address only",
  manual: "Manual entry",
};

/** The heir view: every wallet exactly as the packet carries it, with a sealed note per wallet. */
export function HeirWalletsCard({
  showArchived,
  onShowArchived,
}: {
  showArchived: boolean;
  onShowArchived: (show: boolean) => void;
}) {
  const platform = usePlatform();
  const packet = useQuery({
    queryKey: INHERITANCE_KEYS.packet(showArchived),
    queryFn: () => getInheritancePacket(showArchived),
  });
  return (
    <Card>
      <CardHeader className="flex flex-row items-start justify-between gap-4 space-y-0">
        <div className="space-y-1.5">
          <CardTitle>Wallets an heir would import</CardTitle>
          <CardDescription>
            Exactly what is stored on this {deviceWord(platform, "computer")}, unencrypted. Pelto never invents
            descriptors, and no secrets are shown.
          </CardDescription>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <Switch id="heir-show-archived" checked={showArchived} onCheckedChange={onShowArchived} />
          <Label htmlFor="heir-show-archived">Show archived</Label>
        </div>
      </CardHeader>
      <CardContent className="space-y-3">
        {packet.isError ? (
          <p className="text-sm text-destructive">Couldn't load wallets: {errorText(packet.error)}</p>
        ) : packet.data && packet.data.wallets.length === 0 ? (
          <p className="text-sm text-muted-foreground">No wallets yet. Add a watch-only wallet in Portfolio.</p>
        ) : (
          packet.data?.wallets.map((w) => <HeirWallet key={w.id} wallet={w} />)
        )}
      </CardContent>
    </Card>
  );
}

function HeirWallet({ wallet: w }: { wallet: PacketWallet }) {
  return (
    <div className="space-y-2 rounded-md border p-3" data-testid="heir-wallet">
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{w.name}</span>
        <Badge variant="outline">{WALLET_KIND_LABELS[w.kind] ?? w.kind}</Badge>
        {w.archived ? <Badge variant="muted">archived</Badge> : null}
        {w.kind === "address_only" ? (
          <Badge variant="warning">heir cannot reconstruct without extra info you store in notes</Badge>
        ) : null}
      </div>
      {w.kind !== "address_only" && w.heir_warning ? (
        <p className="flex items-start gap-1.5 text-xs text-warning">
          <AlertTriangle className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
          {w.heir_warning}
        </p>
      ) : null}
      <PacketField label="Master fingerprint" value={w.master_fingerprint} />
      <PacketField label="Derivation path" value={w.derivation_path} />
      <PacketField label="Descriptor" value={w.descriptor} />
      <PacketField label="Change descriptor" value={w.change_descriptor} />
      <PacketField label="Extended public key" value={w.xpub} />
      {w.kind === "multisig" && w.multisig ? (
        <div className="space-y-1">
          <p className="text-xs">
            Multisig {w.multisig.threshold_m}-of-{w.multisig.total_n} ({w.multisig.script_type})
          </p>
          {w.multisig.cosigners.map((c, i) => (
            <div key={i} className="space-y-0.5 border-l pl-3">
              <p className="text-xs font-medium">
                {c.label}
                {c.hardware_model ? ` · ${c.hardware_model}` : ""}
              </p>
              <PacketField label="Fingerprint" value={c.fingerprint} />
              <PacketField label="Path" value={c.derivation_path} />
              <PacketField label="xpub" value={c.xpub} />
            </div>
          ))}
        </div>
      ) : null}
      {w.addresses.length > 0 ? <PacketField label="Watched addresses" value={w.addresses.join(", ")} /> : null}
      <WalletNoteEditor walletId={w.id} />
    </div>
  );
}

// Its own scope: a query function made beside the note's text would keep that text (a secret refused
// included) in the query's cache after the page is left.
const useWalletNote = (walletId: string) =>
  useQuery({
    queryKey: INHERITANCE_KEYS.walletNote(walletId),
    queryFn: () => getInheritanceInstructions(walletId),
    retry: false,
  });

/** The sealed note of one wallet. Reading it creates the wallet's configuration. */
function WalletNoteEditor({ walletId }: { walletId: string }) {
  const queryClient = useQueryClient();
  const key = INHERITANCE_KEYS.walletNote(walletId);
  const note = useWalletNote(walletId);
  const [text, setText] = useState("");
  useEffect(() => {
    if (note.data !== undefined) setText(note.data ?? "");
  }, [note.data, note.dataUpdatedAt]);
  const { secret } = useSecretFields({ text }, classifyNote);
  const readError = note.isError ? errorText(note.error) : null;
  const save = useMutation({
    mutationFn: async () => {
      if (!(await mayReplaceUnreadable("note for this wallet", readError))) return false;
      await saveInheritanceInstructions(walletId, text);
      return true;
    },
    onSuccess: (saved) => {
      if (!saved) return;
      void queryClient.invalidateQueries({ queryKey: key });
      toast({ title: "Note saved", description: "Encrypted with your vault key.", variant: "success" });
    },
    onError: (error) => toast({ title: "Couldn't save note", description: errorText(error), variant: "destructive" }),
  });
  const id = `wallet-note-${walletId}`;
  return (
    <div className="space-y-1.5 pt-1">
      <Label htmlFor={id}>Note for this wallet (encrypted)</Label>
      <SecretWarned kind={secret}>
        <Textarea
          id={id}
          rows={3}
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder="Where the signing devices are, passphrase hints (never the passphrase), who to call…"
        />
      </SecretWarned>
      <ErrorLine className="text-xs" message={readError && `Couldn't read the saved note: ${readError}`} />
      <Button
        variant="outline"
        size="sm"
        disabled={save.isPending || note.isPending || secret !== null}
        onClick={() => save.mutate()}
      >
        Save note
      </Button>
    </div>
  );
}
