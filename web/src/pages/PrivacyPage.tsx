import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function PrivacyPage() {
  return <NotAvailableYet title="Privacy" />;
}
