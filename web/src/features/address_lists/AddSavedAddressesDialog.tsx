import { useState } from "react";
import { useMutation } from "@tanstack/react-query";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Spinner } from "@/components/ui/spinner";
import { Textarea } from "@/components/ui/textarea";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { addSavedAddresses, type AddressList } from "./api";
import { plural, roomLeft, skippedLines } from "./text";
import { useRefreshAddressLists } from "./useRefreshAddressLists";

/**
 * Pasting addresses into a list; what the back end skipped stays in the text to be mended. A text refused
 * whole (a seed phrase, a private key among its pieces) stays only while the dialog is open: closing it
 * forgets the text.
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
  // Whether the back end refused the text as it stands, whole.
  const [refused, setRefused] = useState(false);
  const setOpen = (next: boolean) => {
    if (!next && refused) {
      setText("");
      setRefused(false);
    }
    onOpenChange(next);
  };
  const add = useMutation({
    mutationFn: () => addSavedAddresses(list.id, text),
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
      if (r.added > 0) setText(r.skipped.map((s) => s.text).join("\n"));
    },
    onError: (e) => {
      setRefused(true);
      toast({ title: "Nothing added", description: errorText(e), variant: "destructive" });
    },
  });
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
          <Textarea
            aria-label="Addresses"
            className="font-mono"
            rows={8}
            spellCheck={false}
            autoComplete="off"
            placeholder={"bc1q…\nbc1q…"}
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              setRefused(false);
            }}
          />
          <p className="text-xs text-muted-foreground">
            Addresses only. Pelto refuses a seed phrase or a private key, and never stores either. Paste straight from
            the wallet app and check that the first and last characters match: clipboard malware swaps addresses.
          </p>
        </DialogBody>
        <DialogFooter>
          <Button variant="ghost" onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button disabled={!text.trim() || add.isPending} onClick={() => add.mutate()}>
            {add.isPending && <Spinner />}
            Add
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
