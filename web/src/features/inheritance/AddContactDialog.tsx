import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Button } from "@/components/ui/button";
import { Checkbox } from "@/components/ui/checkbox";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { toast } from "@/components/ui/toast-store";
import { SecretWarned } from "@/components/SecretWarning";
import { useSecretFields } from "@/hooks/useSecretFields";
import { errorText } from "@/host/bridge";
import { addRecoveryContact, INHERITANCE_KEYS } from "./api";

const EMPTY = { name: "", relationship: "", contact_method: "", has_key_share: false };

/** Adds a contact to the global configuration; the page sends no note and no wallet link. */
export function AddContactDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const queryClient = useQueryClient();
  const [form, setForm] = useState(EMPTY);
  const { name, relationship, contact_method } = form;
  const screen = useSecretFields({ name, relationship, contact_method });
  // What was typed stays for the next opening, but for a text refused as a secret.
  const setOpen = (next: boolean) => {
    if (!next) setForm((f) => ({ ...f, ...screen.forget() }));
    onOpenChange(next);
  };
  const add = useMutation({
    mutationFn: () => addRecoveryContact({ ...form }),
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.config });
      setOpen(false);
      setForm(EMPTY);
    },
    onError: (error) => {
      screen.failed(errorText(error));
      toast({ title: "Couldn't add contact", description: errorText(error), variant: "destructive" });
    },
  });
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add recovery contact</DialogTitle>
        </DialogHeader>
        <DialogBody>
          <div className="space-y-3">
            <div className="space-y-1.5">
              <Label htmlFor="contact-name">Name</Label>
              <SecretWarned kind={screen.kinds.name}>
                <Input id="contact-name" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
              </SecretWarned>
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="contact-relationship">Relationship</Label>
              <SecretWarned kind={screen.kinds.relationship}>
                <Input
                  id="contact-relationship"
                  placeholder="e.g. spouse, attorney"
                  value={form.relationship}
                  onChange={(e) => setForm({ ...form, relationship: e.target.value })}
                />
              </SecretWarned>
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="contact-method">Contact method</Label>
              <SecretWarned kind={screen.kinds.contact_method}>
                <Input
                  id="contact-method"
                  placeholder="email or phone"
                  value={form.contact_method}
                  onChange={(e) => setForm({ ...form, contact_method: e.target.value })}
                />
              </SecretWarned>
            </div>
            <div className="flex items-center gap-2">
              <Checkbox
                id="contact-key-share"
                checked={form.has_key_share}
                onCheckedChange={(checked) => setForm({ ...form, has_key_share: checked === true })}
              />
              <Label htmlFor="contact-key-share">Holds a key share / hardware device</Label>
            </div>
          </div>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button disabled={!form.name || screen.secret !== null || add.isPending} onClick={() => add.mutate()}>
            Add contact
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
