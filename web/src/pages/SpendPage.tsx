import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function SpendPage() {
  return <NotAvailableYet title="Spend" />;
}
