// The question asked before wallets sync through an Electrum server run by someone else: what its
// operator sees, a confirmation box, and then the acknowledgement and the refused action once more.
import { useRef, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { acknowledgePublicElectrum } from "./api";
import { Button } from "@/components/ui/button";
import { Checkbox } from "@/components/ui/checkbox";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { toast } from "@/components/ui/toast-store";
import { focusShowingRing } from "@/lib/focus";
import { usePublicServerStore } from "@/stores/publicServer";

/** What the operator of a public server can and cannot do; also shown on the Node page. */
export function PublicServerRisks({ host }: { host: string }) {
  return (
    <ul className="list-disc space-y-1.5 pl-5 text-sm">
      <li>
        <strong>{host}</strong> is run by someone else. To sync, Pelto asks it about every address in your wallets.
        For a wallet added from an xpub that is dozens of addresses at a time.
      </li>
      <li>
        <strong>
          The operator can see all of those addresses, link them together as one person's, and see your IP address
          and when you sync.
        </strong>{" "}
        They may keep that record.
      </li>
      <li>The server tells Pelto your balance and history. Pelto cannot double-check it.</li>
      <li>It cannot spend your bitcoin. Pelto never has your keys.</li>
      <li>
        For full privacy, run your own node and Electrum server and connect Pelto to that instead. A VPN hides your
        IP address, not your addresses.
      </li>
    </ul>
  );
}

export function PublicServerDialog() {
  const pending = usePublicServerStore((s) => s.pending);
  const setPending = usePublicServerStore((s) => s.set);
  const [understood, setUnderstood] = useState(false);
  const [saving, setSaving] = useState(false);
  const checkbox = useRef<HTMLButtonElement>(null);
  const agreement = useRef<HTMLDivElement>(null);

  const close = () => {
    setPending(null);
    setUnderstood(false);
  };

  const agree = async () => {
    if (!pending) return;
    setSaving(true);
    try {
      await acknowledgePublicElectrum(pending.host, pending.port);
      const retry = pending.retry;
      close();
      retry();
    } catch (error) {
      toast({ title: "Couldn't save your choice", description: String(error), variant: "destructive" });
    } finally {
      setSaving(false);
    }
  };

  const host = pending?.host ?? "";
  return (
    <Dialog open={pending !== null} onOpenChange={(open) => !open && close()}>
      {/* The question comes by itself once a sync was refused, however that sync was started (a click in the
          palette, say): it opens on its checkbox with the ring showing, so the focus is seen where it went,
          and with the checkbox's whole label in view, though the body scrolls in a low window. */}
      <DialogContent
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          focusShowingRing(checkbox.current);
          agreement.current?.scrollIntoView({ block: "nearest" });
        }}
      >
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <AlertTriangle className="h-5 w-5 text-warning" aria-hidden />
            Sync through a server that isn't yours?
          </DialogTitle>
          <DialogDescription>
            Read this before the first sync through {host}. You only need to agree once for this server.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <PublicServerRisks host={host} />
          <div ref={agreement} className="flex items-start gap-2 rounded-md border p-3">
            <Checkbox
              ref={checkbox}
              id="public-server-understood"
              checked={understood}
              onCheckedChange={(checked) => setUnderstood(checked === true)}
            />
            <label htmlFor="public-server-understood" className="text-sm leading-snug">
              I understand that {host} will see my wallet addresses and my IP address.
            </label>
          </div>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={close}>
            Cancel
          </Button>
          <Button disabled={!understood || saving} onClick={agree}>
            {saving && <Spinner />}
            Sync through this server
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
