import { NotAvailableYet } from "@/components/NotAvailableYet";
import { AlertsPanel } from "@/features/alerts/AlertList";

export default function TodayPage() {
  return (
    <div className="space-y-6">
      <AlertsPanel />
      <NotAvailableYet title="Today" />
    </div>
  );
}
