import { NotAvailableYet } from "@/components/NotAvailableYet";

export default function TodayPage() {
  return <NotAvailableYet title="Today" />;
}
