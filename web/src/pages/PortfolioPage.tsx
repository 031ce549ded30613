import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function PortfolioPage() {
  return <NotAvailableYet title="Portfolio" />;
}
