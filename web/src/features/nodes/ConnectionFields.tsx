import { Input } from "@/components/ui/input";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Switch } from "@/components/ui/switch";
import { SecretWarned } from "@/components/SecretWarning";
import { CORE, ELECTRUM, type FormState, type ScreenedKinds } from "./connections";
import type { NumberField } from "@/lib/numbers";
import { CoreAuthFields } from "./CoreAuthFields";

interface Props {
  form: FormState;
  set: (patch: Partial<FormState>) => void;
  editing: boolean;
  /** The kind of spending secret each screened text holds, warned about under its field. */
  secrets: ScreenedKinds;
  port: NumberField;
}

/** Where the connection goes: its type, label, host and port, then TLS or Core's sign-in. */
export function ConnectionFields({ form, set, editing, secrets, port }: Props) {
  return (
    <div className="grid gap-3">
      <div className="grid gap-1.5">
        <Label htmlFor="node-kind">Type</Label>
        <Select
          value={form.kind}
          onValueChange={(kind) => set(kind === CORE ? { kind, port: "8332", useTls: false } : { kind, port: "50002" })}
        >
          <SelectTrigger id="node-kind" aria-label="Type">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value={ELECTRUM}>Electrum server</SelectItem>
            <SelectItem value={CORE}>Bitcoin Core RPC</SelectItem>
          </SelectContent>
        </Select>
      </div>
      <div className="grid gap-1.5">
        <Label htmlFor="node-label">Label</Label>
        <SecretWarned kind={secrets.label}>
          <Input id="node-label" placeholder="My node" value={form.label} onChange={(e) => set({ label: e.target.value })} />
        </SecretWarned>
      </div>
      <div className="grid gap-1.5">
        <Label htmlFor="node-host">Host</Label>
        <SecretWarned kind={secrets.host}>
          <Input id="node-host" placeholder="127.0.0.1" value={form.host} onChange={(e) => set({ host: e.target.value })} />
        </SecretWarned>
      </div>
      <div className="grid gap-1.5">
        <Label htmlFor="node-port">Port</Label>
        <NumberInput id="node-port" field={port} />
        <NumberLine id="node-port" field={port} />
      </div>
      {form.kind === CORE ? (
        <CoreAuthFields form={form} set={set} editing={editing} secrets={secrets} />
      ) : (
        <div className="flex items-center gap-2">
          <Switch id="node-tls" checked={form.useTls} onCheckedChange={(useTls) => set({ useTls })} />
          <Label htmlFor="node-tls">Use TLS/SSL</Label>
        </div>
      )}
    </div>
  );
}
