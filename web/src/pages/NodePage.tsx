import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function NodePage() {
  return <NotAvailableYet title="Node" />;
}
