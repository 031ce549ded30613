import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { toast } from "@/components/ui/toast-store";
import { useSecretFields } from "@/hooks/useSecretFields";
import { classifyNote } from "@/lib/secretScreen";
import { PublicServerRisks } from "@/features/sync/PublicServerDialog";
import { addNodeConfig, updateNodeConfig, type NodeConfig } from "./api";
import { ConnectionFields } from "./ConnectionFields";
import { ELECTRUM, payloadOf, PORT, PUBLIC_ELECTRUM_PRESET, type FormState } from "./connections";
import { numberField } from "@/lib/numbers";
import { invalidateAll } from "@/lib/queryClient";

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  editing: NodeConfig | null;
  initial: FormState;
}

/** Adds a node connection, or edits the one in `editing`; the fields start from `initial` each time it changes. */
export function EditConnectionDialog({ open, onOpenChange, editing, initial }: Props) {
  const client = useQueryClient();
  const [form, setForm] = useState<FormState>(initial);
  const [seed, setSeed] = useState(initial);
  if (seed !== initial) {
    setSeed(initial);
    setForm(initial);
  }
  const set = (patch: Partial<FormState>) => setForm((f) => ({ ...f, ...patch }));
  const { label, host, rpcUser, cookiePath } = form;
  const screen = useSecretFields({ label, host, rpcUser, cookiePath }, classifyNote);
  // Each text is warned about under its field; only those the form sends keep Save disabled (the user and the
  // cookie file go by the sign-in chosen, and the one not chosen is out of sight).
  const sent = payloadOf(form);
  const { kinds } = screen;
  const secret = kinds.label ?? kinds.host ?? (sent.rpc_user === undefined ? null : kinds.rpcUser) ??
    (sent.cookie_path === undefined ? null : kinds.cookiePath);
  const port = numberField(form.port, (text) => set({ port: text }), PORT, "Enter a port, e.g. 50002");
  // The fields stay as they are once closed, until the next opening fills them in: a refused label goes now.
  const setOpen = (next: boolean) => {
    if (!next) set(screen.forget());
    onOpenChange(next);
  };
  const save = useMutation({
    mutationFn: () => (editing ? updateNodeConfig(editing.id, payloadOf(form)) : addNodeConfig(payloadOf(form))),
    onSuccess: () => {
      // The first server of a kind is what the fee estimates come from: ask for them again too.
      invalidateAll(client, [QK.nodeConfigs, QK.nodeStatus, QK.feeEstimates]);
      setOpen(false);
      toast({ title: "Saved", description: `${form.label} connection saved`, variant: "success" });
    },
    onError: (e) => {
      screen.failed(errorText(e));
      toast({ title: "Could not save connection", description: errorText(e), variant: "destructive" });
    },
  });
  const showRisks = form.kind === ELECTRUM && form.presetChosen && form.host === PUBLIC_ELECTRUM_PRESET.host;
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{editing ? "Edit connection" : "Add node connection"}</DialogTitle>
        </DialogHeader>
        <DialogBody>
          {!editing ? <PublicServerOffer set={set} /> : null}
          {showRisks ? <PublicServerNote host={form.host} /> : null}
          <ConnectionFields form={form} set={set} editing={editing !== null} secrets={kinds} port={port} />
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button
            disabled={form.label === "" || form.host === "" || port.value === null || secret !== null || save.isPending}
            onClick={() => save.mutate()}
          >
            Save
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** For a new connection: one click fills in the public Electrum server. */
function PublicServerOffer({ set }: { set: (patch: Partial<FormState>) => void }) {
  return (
    <div className="space-y-2 rounded-md border p-3 text-sm">
      <p className="font-medium">No node of your own?</p>
      <p className="text-muted-foreground">
        Pelto can sync through a public Electrum server instead. Everything works, but you give up privacy:
        read what the server sees before you choose it.
      </p>
      <Button
        variant="outline"
        size="sm"
        onClick={() =>
          set({
            kind: ELECTRUM,
            label: PUBLIC_ELECTRUM_PRESET.label,
            host: PUBLIC_ELECTRUM_PRESET.host,
            port: String(PUBLIC_ELECTRUM_PRESET.port),
            useTls: true,
            presetChosen: true,
          })
        }
      >
        Use a public server
      </Button>
    </div>
  );
}

function PublicServerNote({ host }: { host: string }) {
  return (
    <div className="space-y-2 rounded-md border border-warning/40 bg-warning/10 p-3 text-sm" data-testid="public-server-note">
      <p className="flex items-center gap-2 font-medium">
        <AlertTriangle className="h-4 w-4 text-warning" /> What a public server sees
      </p>
      <PublicServerRisks host={host} />
      <p>Pelto asks you to confirm this again before the first sync.</p>
    </div>
  );
}
