import { PageHeader } from "@/components/PageHeader";
import { AboutCard } from "./AboutCard";
import { BackupCard } from "./BackupCard";
import { DisplayCard } from "./DisplayCard";
import { EraseCard } from "./EraseCard";
import { ExplorerCard } from "./ExplorerCard";
import { HealthHistoryCard } from "./HealthHistoryCard";
import { LocalCopiesCard } from "./LocalCopiesCard";
import { ReceivingCard } from "./ReceivingCard";
import { VaultCard } from "./VaultCard";

/** Preferences, backups, the explorer, the vault and its helpers, and erasing everything. */
export default function SettingsPage() {
  return (
    <>
      <PageHeader title="Settings" description="Preferences, backups and the vault." />
      <ReceivingCard />
      <DisplayCard />
      <BackupCard />
      <LocalCopiesCard />
      <HealthHistoryCard />
      <ExplorerCard />
      <VaultCard />
      <AboutCard />
      <EraseCard />
    </>
  );
}
