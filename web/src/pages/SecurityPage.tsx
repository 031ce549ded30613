import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function SecurityPage() {
  return <NotAvailableYet title="Security" />;
}
