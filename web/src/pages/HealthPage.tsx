import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function HealthPage() {
  return <NotAvailableYet title="Health" />;
}
