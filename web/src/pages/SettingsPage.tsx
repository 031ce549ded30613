import { useState } from "react";
import { Trash2 } from "lucide-react";
import { NotAvailableYet } from "@/components/NotAvailableYet";
import { Button } from "@/components/ui/button";
import { EraseAllDataDialog } from "@/features/backup/EraseAllDataDialog";

export default function SettingsPage() {
  const [eraseOpen, setEraseOpen] = useState(false);
  return (
    <>
      <NotAvailableYet title="Settings" />
      {/* The way to erase everything until the full Settings page, with its erase card, is built. */}
      <div className="flex justify-center">
        <Button variant="destructive" onClick={() => setEraseOpen(true)}>
          <Trash2 className="h-4 w-4" aria-hidden />
          Erase all data…
        </Button>
      </div>
      <EraseAllDataDialog open={eraseOpen} onOpenChange={setEraseOpen} />
    </>
  );
}
