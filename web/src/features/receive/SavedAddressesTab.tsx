import { Construction } from "lucide-react";
import { EmptyState } from "@/components/EmptyState";
import { Card } from "@/components/ui/card";

/** The "Saved addresses" tab: lists of addresses pasted from other wallet apps, handed out one by one. */
export function SavedAddressesTab() {
  return (
    <Card>
      <EmptyState
        icon={<Construction />}
        title="Not available yet"
        description="Saved addresses are not available yet in this version of Pelto."
      />
    </Card>
  );
}
