import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function InheritancePage() {
  return <NotAvailableYet title="Inheritance" />;
}
