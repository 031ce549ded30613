import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { AlertTriangle } from "lucide-react";
import { PageHeader } from "@/components/PageHeader";
import { AddContactDialog } from "./AddContactDialog";
import { getInheritanceConfig, INHERITANCE_KEYS } from "./api";
import { HeirWalletsCard } from "./HeirWalletsCard";
import { LetterCard } from "./LetterCard";
import { ExportCards, ImportCard } from "./PacketFileCards";
import { HeirChecklistCard, RecoveryContactsCard, RecoveryTestingCard, ReviewReminderCard } from "./PlanCards";

export default function InheritancePage() {
  const [showArchived, setShowArchived] = useState(false);
  const [addingContact, setAddingContact] = useState(false);
  const config = useQuery({ queryKey: INHERITANCE_KEYS.config, queryFn: () => getInheritanceConfig() });
  return (
    <div className="space-y-6">
      <PageHeader
        title="Inheritance"
        description="Give your family a way to see your bitcoin. Pelto can't move funds, so they still need your hardware wallet or seed backup to spend."
      />
      {config.data?.test_status === "never_tested" ? (
        <div
          className="flex items-start gap-2 rounded-md border border-warning/40 bg-warning/10 p-3 text-sm"
          data-testid="untested-warning"
        >
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0 text-warning" aria-hidden />
          <p>
            <strong>Recovery has never been tested.</strong> An heir who has never rehearsed recovery is likely to fail
            under stress. Run a supervised drill, then mark it tested below.
          </p>
        </div>
      ) : null}
      <ExportCards showArchived={showArchived} />
      <ImportCard />
      <HeirWalletsCard showArchived={showArchived} onShowArchived={setShowArchived} />
      <div className="grid gap-6 md:grid-cols-2">
        <HeirChecklistCard />
        <ReviewReminderCard />
      </div>
      <div className="grid gap-6 md:grid-cols-2">
        <RecoveryContactsCard config={config.data} onAdd={() => setAddingContact(true)} />
        <RecoveryTestingCard config={config.data} />
      </div>
      <LetterCard />
      <AddContactDialog open={addingContact} onOpenChange={setAddingContact} />
    </div>
  );
}
