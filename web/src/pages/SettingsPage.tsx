import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function SettingsPage() {
  return <NotAvailableYet title="Settings" />;
}
