import { useRef, useState } from "react";
import { useMutation } from "@tanstack/react-query";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { Textarea } from "@/components/ui/textarea";
import { toast } from "@/components/ui/toast-store";
import { SecretWarned } from "@/components/SecretWarning";
import { errorText } from "@/host/bridge";
import { classifyAddressText, isSecretRefusal } from "@/lib/secretScreen";
import { addSavedAddresses, type AddressList } from "./api";
import { plural, roomLeft, skippedLines, skippedText } from "./text";
import { useRefreshAddressLists } from "./useRefreshAddressLists";

/**
 * Pasting addresses into a list; what the back end skipped stays in the text to be mended. A text refused as
 * a secret, by the page or the back end, stays only while the dialog is open: closing it forgets the text,
 * also when it was edited after the refusal, and the failed request with it.
 */
export function AddSavedAddressesDialog({
  list,
  open,
  onOpenChange,
}: {
  list: AddressList;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const refresh = useRefreshAddressLists();
  const [text, setText] = useState("");
  const secret = classifyAddressText(text);
  // Whether the text was refused as a secret since it was last empty.
  const refused = useRef(false);
  const add = useMutation({
    mutationFn: (sent: string) => addSavedAddresses(list.id, sent),
    // Nothing of a request outlives the dialog's use of it (a refused one held its text for minutes).
    gcTime: 0,
    onSuccess: (r) => {
      refresh();
      if (r.skipped.length === 0) {
        toast({ title: `${r.added} address${plural(r.added)} added`, variant: "success" });
        setText("");
        setOpen(false);
        return;
      }
      toast({
        title: `${r.added} added, ${r.skipped.length} skipped`,
        description: skippedLines(r.skipped),
        variant: r.added > 0 ? "default" : "destructive",
      });
      if (r.added > 0) setText(skippedText(r.skipped));
    },
    onError: (e) => {
      const message = errorText(e);
      if (isSecretRefusal(message)) refused.current = true;
      toast({ title: "Nothing added", description: message, variant: "destructive" });
    },
  });
  const edit = (next: string) => {
    if (next === "") refused.current = false;
    else if (classifyAddressText(next) !== null) refused.current = true;
    setText(next);
  };
  const setOpen = (next: boolean) => {
    if (!next) {
      if (refused.current) setText("");
      refused.current = false;
      add.reset();
    }
    onOpenChange(next);
  };
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add addresses to {list.name}</DialogTitle>
          <DialogDescription>
            Copy receiving addresses from that wallet's Receive screen and paste them here, one per line. Room for{" "}
            {roomLeft(list)} more.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <SecretWarned kind={secret}>
            <Textarea
              aria-label="Addresses"
              className="font-mono"
              rows={8}
              spellCheck={false}
              autoComplete="off"
              placeholder={"bc1q…\nbc1q…"}
              value={text}
              onChange={(e) => edit(e.target.value)}
            />
          </SecretWarned>
          <p className="text-xs text-muted-foreground">
            Addresses only. Pelto refuses a seed phrase or a private key, and never stores either. Paste straight from
            the wallet app and check that the first and last characters match: clipboard malware swaps addresses.
          </p>
        </DialogBody>
        <DialogFooter>
          <Button variant="ghost" onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button disabled={!text.trim() || secret !== null || add.isPending} onClick={() => add.mutate(text)}>
            {add.isPending && <Spinner />}
            Add
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
