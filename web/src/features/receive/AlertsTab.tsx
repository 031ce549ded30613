import { Construction } from "lucide-react";
import { EmptyState } from "@/components/EmptyState";
import { Card } from "@/components/ui/card";

/** The "Alerts" tab: payments received, saved addresses used, lists running low and balance alerts. */
export function AlertsTab() {
  return (
    <Card>
      <EmptyState
        icon={<Construction />}
        title="Not available yet"
        description="Alerts are not available yet in this version of Pelto."
      />
    </Card>
  );
}
