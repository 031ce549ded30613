import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { errorText } from "@/host/bridge";
import { useVaultStore } from "@/stores/vault";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Label } from "@/components/ui/label";
import { Spinner } from "@/components/ui/spinner";
import { toast } from "@/components/ui/toast-store";
import { ErrorLine } from "@/components/ErrorLine";
import { PasswordInput } from "@/components/PasswordInput";
import { pickBackupToRestore, restoreEncryptedBackup } from "./api";

const PASSPHRASE_NOTE =
  "The passphrase you enter is the one the backup was made with, and it becomes the vault passphrase. A family letter is not a backup and will be refused.";

export function restoredToastText(wallets: number): string {
  return `${wallets} wallet${wallets === 1 ? "" : "s"} in this vault. The backup's passphrase is now your vault passphrase.`;
}

/**
 * Restores an encrypted backup: choose the file, type the passphrase it was made with, replace (or, without
 * a vault, load) the vault. The host keeps it mounted, so the chosen file survives closing and reopening.
 */
export function RestoreBackupDialog({
  open,
  onOpenChange,
  hasVault,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  hasVault: boolean;
}) {
  const queryClient = useQueryClient();
  const refresh = useVaultStore((s) => s.refresh);
  const [fileName, setFileName] = useState<string | null>(null);
  const [passphrase, setPassphrase] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  const changeOpen = (next: boolean) => {
    if (!next) {
      setError(null);
      setPassphrase("");
    }
    onOpenChange(next);
  };

  const choose = async () => {
    try {
      const name = await pickBackupToRestore();
      if (name !== null) {
        setFileName(name);
        setError(null);
      }
    } catch (e) {
      setError(errorText(e));
    }
  };

  const restore = async () => {
    setRunning(true);
    try {
      const result = await restoreEncryptedBackup(passphrase);
      setPassphrase("");
      setFileName(null);
      changeOpen(false);
      void queryClient.invalidateQueries();
      await refresh();
      toast({ title: "Backup restored", description: restoredToastText(result.wallets), variant: "success" });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Restore an encrypted backup</DialogTitle>
          <DialogDescription>
            {hasVault
              ? "This replaces everything in this vault with the backup. A copy of the current database is kept next to it."
              : "This loads your vault from a backup made with Settings, Encrypted backup."}{" "}
            {PASSPHRASE_NOTE}
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <div className="grid gap-2">
            <Label>Backup file</Label>
            <div className="flex items-center gap-3">
              <Button type="button" variant="outline" onClick={choose}>
                Choose file…
              </Button>
              <span className="min-w-0 break-all text-xs text-muted-foreground" data-testid="restore-file-name">
                {fileName ?? "No file chosen"}
              </span>
            </div>
          </div>
          <div className="grid gap-2">
            <Label htmlFor="restore-passphrase">Vault passphrase this backup was made with</Label>
            <p className="text-xs font-bold">
              The passphrase you used to unlock Pelto when you exported it. It is not stored in the file.
            </p>
            <PasswordInput
              id="restore-passphrase"
              autoComplete="off"
              value={passphrase}
              onChange={(e) => setPassphrase(e.target.value)}
            />
          </div>
          <ErrorLine message={error} />
        </DialogBody>
        <DialogFooter>
          <Button type="button" variant="outline" onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button
            type="button"
            variant={hasVault ? "destructive" : "default"}
            disabled={!fileName || passphrase.length === 0 || running}
            onClick={restore}
          >
            {running ? <Spinner /> : null}
            {hasVault ? "Replace this vault" : "Restore"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
