import { Construction } from "lucide-react";
import { EmptyState } from "./EmptyState";
import { PageHeader } from "./PageHeader";

/** What a page shows until it is built. */
export function NotAvailableYet({ title }: { title: string }) {
  return (
    <>
      <PageHeader title={title} />
      <EmptyState
        icon={<Construction />}
        title="Not available yet"
        description={`The ${title} page is not available yet in this version of Pelto.`}
      />
    </>
  );
}
