import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { errorText } from "@/host/bridge";
import { useVaultStore } from "@/stores/vault";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";
import { toast } from "@/components/ui/toast-store";
import { ErrorLine } from "@/components/ErrorLine";
import { deviceWord, usePlatform } from "@/lib/platform";
import { eraseAllData } from "./api";

export const CONFIRM_WORD = "ERASE";

/** Asks for the confirmation word, then erases every piece of Pelto data on this computer. */
export function EraseAllDataDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const queryClient = useQueryClient();
  const refresh = useVaultStore((s) => s.refresh);
  const platform = usePlatform();
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  const erase = async () => {
    setRunning(true);
    try {
      const result = await eraseAllData(confirm);
      changeOpen(false);
      queryClient.clear();
      await refresh();
      toast({
        title: "All Pelto data erased",
        description: result.keychain_cleared
          ? "Create a new vault, or restore one from an encrypted backup."
          : "The remembered passphrase could not be removed from the keychain; it will not be used again.",
        variant: "success",
      });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };

  // Closing, however it happens, forgets what was typed and the last error.
  const changeOpen = (next: boolean) => {
    if (!next) {
      setConfirm("");
      setError(null);
    }
    onOpenChange(next);
  };

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{`Erase all Pelto data on this ${deviceWord(platform)}?`}</DialogTitle>
          <DialogDescription>
            Everything in this vault and its automatic local copies is deleted, and Pelto opens at "Create your
            vault". Encrypted backups, family letters and packets you saved elsewhere are not touched.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <div className="grid gap-2">
            <Label htmlFor="erase-confirm">Type {CONFIRM_WORD} to confirm</Label>
            <Input
              id="erase-confirm"
              autoComplete="off"
              spellCheck={false}
              value={confirm}
              onChange={(e) => {
                setConfirm(e.target.value);
                setError(null);
              }}
            />
          </div>
          <ErrorLine message={error} />
        </DialogBody>
        <DialogFooter>
          <Button type="button" variant="outline" onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button type="button" variant="destructive" disabled={confirm !== CONFIRM_WORD || running} onClick={erase}>
            {running ? <Spinner /> : null}
            Erase everything
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
