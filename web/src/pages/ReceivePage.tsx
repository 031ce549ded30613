import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function ReceivePage() {
  return <NotAvailableYet title="Receive" />;
}
