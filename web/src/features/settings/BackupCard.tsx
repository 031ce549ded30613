import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Download, KeyRound, Upload } from "lucide-react";
import { errorText } from "@/host/bridge";
import { ExportButton } from "@/components/ExportButton";
import { Button } from "@/components/ui/button";
import { toast } from "@/components/ui/toast-store";
import { RestoreBackupDialog } from "@/features/backup/RestoreBackupDialog";
import { exportEncryptedBackup } from "@/features/backup/api";
import { Help, SettingsCard } from "./SettingsCard";
import { SETTINGS_KEYS } from "./settingsKeys";

/** Exporting the whole vault to an encrypted file, and restoring one. */
export function BackupCard() {
  const queryClient = useQueryClient();
  const [restoreOpen, setRestoreOpen] = useState(false);
  const exporting = useMutation({
    mutationFn: exportEncryptedBackup,
    onSuccess: (name) => {
      if (name === null) return;
      void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.backups });
      toast({
        title: "Encrypted backup saved",
        description: `${name} — restoring it needs your vault passphrase. It is not in the file.`,
        variant: "success",
      });
    },
    onError: (e) => toast({ title: "Backup failed", description: errorText(e), variant: "destructive" }),
  });
  return (
    <SettingsCard
      title="Encrypted vault backup"
      description="The whole vault in one file, sealed with your vault passphrase. This is for you. To give your family a way to see your bitcoin, use the letter under Inheritance; it is a different file and is not a backup."
    >
      <div className="flex flex-wrap gap-2">
        <ExportButton kinds="encrypted_backup" variant="outline" icon={<Download aria-hidden />} onClick={() => exporting.mutate()}>
          Export encrypted backup…
        </ExportButton>
        <Button variant="outline" onClick={() => setRestoreOpen(true)}>
          <Upload aria-hidden />
          Restore from encrypted backup…
        </Button>
      </div>
      <div className="flex gap-3 rounded-md border bg-secondary/40 p-3 text-sm">
        <KeyRound className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" aria-hidden />
        <p>
          <strong>You need your vault passphrase to restore this backup.</strong> It is the passphrase you unlock Pelto
          with. It is not saved in the backup file, and nobody, including Pelto, can recover it. Write it down or keep it
          in a password manager, somewhere other than the backup file.
        </p>
      </div>
      <Help>Restoring replaces this vault with the backup, and the backup's passphrase becomes the vault passphrase.</Help>
      <RestoreBackupDialog open={restoreOpen} onOpenChange={setRestoreOpen} hasVault />
    </SettingsCard>
  );
}
