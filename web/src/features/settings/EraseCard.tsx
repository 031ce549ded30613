import { useState } from "react";
import { Trash2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { EraseAllDataDialog } from "@/features/backup/EraseAllDataDialog";
import { deviceWord, usePlatform } from "@/lib/platform";
import { SettingsCard } from "./SettingsCard";

/** Erasing the vault and everything in it. */
export function EraseCard() {
  const platform = usePlatform();
  const [open, setOpen] = useState(false);
  return (
    <SettingsCard
      title="Erase all data"
      description={`Delete this vault from this ${deviceWord(platform)} and start again from "Create your vault".`}
    >
      <p className="text-sm">
        This deletes your wallets, coins, labels, node settings, inheritance notes and the automatic local copies, and
        removes the remembered passphrase from the keychain. It cannot be undone. Export an encrypted backup first if you
        might want this vault back.
      </p>
      <Button variant="destructive" onClick={() => setOpen(true)}>
        <Trash2 aria-hidden />
        Erase all data…
      </Button>
      <EraseAllDataDialog open={open} onOpenChange={setOpen} />
    </SettingsCard>
  );
}
