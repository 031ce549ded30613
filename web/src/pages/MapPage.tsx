import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function MapPage() {
  return <NotAvailableYet title="Map" />;
}
