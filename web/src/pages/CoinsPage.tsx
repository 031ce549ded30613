import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function CoinsPage() {
  return <NotAvailableYet title="Coins" />;
}
