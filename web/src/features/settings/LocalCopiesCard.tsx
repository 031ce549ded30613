import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Database } from "lucide-react";
import { errorText } from "@/host/bridge";
import { ExportButton } from "@/components/ExportButton";
import { toast } from "@/components/ui/toast-store";
import { listBackups, runLocalBackup } from "@/features/backup/api";
import { timeAgo } from "@/lib/format";
import { deviceWord, usePlatform } from "@/lib/platform";
import { Help, SettingsCard } from "./SettingsCard";
import { SETTINGS_KEYS } from "./settingsKeys";
import { backupSizeText, fileNameOf } from "./settingsText";

/** The automatic copies of the database and the backup log. */
export function LocalCopiesCard() {
  const queryClient = useQueryClient();
  const platform = usePlatform();
  const [created, setCreated] = useState(false);
  const backups = useQuery({ queryKey: SETTINGS_KEYS.backups, queryFn: listBackups });
  const copying = useMutation({
    mutationFn: runLocalBackup,
    onSuccess: () => {
      setCreated(true);
      void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.backups });
    },
    onError: (e) => toast({ title: "Local copy failed", description: errorText(e), variant: "destructive" }),
  });
  const entries = (backups.data ?? []).slice(0, 8);
  return (
    <SettingsCard
      title="Local copies"
      description={`Pelto keeps a few automatic copies of its database on this ${deviceWord(platform)}. They are plain copies of the file, protected exactly like the live database (see Vault below), so they are not a safe place for secrets and not an off-site backup.`}
    >
      <div className="space-y-1">
        <ExportButton kinds="local_copy" variant="outline" icon={<Database aria-hidden />} onClick={() => copying.mutate()}>
          Make a local copy now
        </ExportButton>
        {created ? <Help>Local copy created.</Help> : null}
      </div>
      {entries.length === 0 ? (
        <p className="text-sm text-muted-foreground">No local copies yet.</p>
      ) : (
        <ul className="divide-y rounded-md border text-sm" aria-label="Local copies">
          {entries.map((entry) => (
            <li key={entry.id} className="flex items-center justify-between gap-4 px-3 py-2">
              <span className="min-w-0 wrap-anywhere font-mono text-xs">{fileNameOf(entry.file_path)}</span>
              <span className="shrink-0 text-xs text-muted-foreground tabular-nums">
                {entry.kind} · {backupSizeText(entry.size_bytes)} · {timeAgo(entry.created_at)}
              </span>
            </li>
          ))}
        </ul>
      )}
    </SettingsCard>
  );
}
