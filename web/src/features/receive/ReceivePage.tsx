import type { ComponentType } from "react";
import { useQuery } from "@tanstack/react-query";
import { useSearchParams } from "react-router-dom";
import { QK } from "@/api/queryKeys";
import { PageHeader } from "@/components/PageHeader";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { AlertsTab } from "@/features/alerts/AlertsTab";
import { listAlerts } from "@/features/alerts/api";
import { SavedAddressesTab } from "@/features/address_lists/SavedAddressesTab";
import { ReceiveSourcesNote } from "./ReceiveSourcesNote";
import { WalletTab } from "./WalletTab";

interface ReceiveTab {
  value: string;
  label: string;
  /** Shown above the tab's own content. */
  withSourcesNote: boolean;
  Content: ComponentType;
}

/** The tabs in order; the first is shown when the route names none (or an unknown one). */
const TABS: ReceiveTab[] = [
  { value: "wallet", label: "From a wallet", withSourcesNote: true, Content: WalletTab },
  { value: "saved", label: "Saved addresses", withSourcesNote: true, Content: SavedAddressesTab },
  { value: "alerts", label: "Alerts", withSourcesNote: false, Content: AlertsTab },
];

export default function ReceivePage() {
  const [params, setParams] = useSearchParams();
  const active = TABS.find((t) => t.value === params.get("tab"))?.value ?? TABS[0].value;
  const alerts = useQuery({ queryKey: [QK.alerts, false], queryFn: () => listAlerts(false) });
  const unread = alerts.data?.length ?? 0;

  const choose = (value: string) => {
    const next = new URLSearchParams(params);
    if (value === TABS[0].value) next.delete("tab");
    else next.set("tab", value);
    setParams(next, { replace: true });
  };

  return (
    <div className="space-y-6">
      <PageHeader
        title="Receive"
        description="Fresh addresses for your own wallets, without plugging in the hardware wallet. Watch-only: Pelto can't send or move coins."
      />
      <Tabs value={active} onValueChange={choose}>
        <TabsList>
          {TABS.map((t) => (
            <TabsTrigger key={t.value} value={t.value}>
              {t.label}
              {t.value === "alerts" && unread > 0 ? ` (${unread})` : ""}
            </TabsTrigger>
          ))}
        </TabsList>
        {TABS.map(({ value, withSourcesNote, Content }) => (
          <TabsContent key={value} value={value} className="space-y-4">
            {withSourcesNote && <ReceiveSourcesNote />}
            <Content />
          </TabsContent>
        ))}
      </Tabs>
    </div>
  );
}
