import { Navigate, Route, Routes } from "react-router-dom";
import TodayPage from "@/features/today/TodayPage";
import PortfolioPage from "@/features/wallets/PortfolioPage";
import SecurityPage from "@/features/scores/SecurityPage";
import MapPage from "@/features/wallets/MapPage";
import CoinsPage from "@/features/coins/CoinsPage";
import SpendPage from "@/features/spending/SpendPage";
import ReceivePage from "@/features/receive/ReceivePage";
import HealthPage from "@/features/scores/HealthPage";
import PrivacyPage from "@/features/scores/PrivacyPage";
import NodePage from "@/features/nodes/NodePage";
import InheritancePage from "@/features/inheritance/InheritancePage";
import SettingsPage from "@/features/settings/SettingsPage";

/** The pages of the shell by route (after the "#"); any other route is replaced by "/". */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<TodayPage />} />
      <Route path="/portfolio" element={<PortfolioPage />} />
      <Route path="/security" element={<SecurityPage />} />
      <Route path="/asset-map" element={<MapPage />} />
      <Route path="/utxos" element={<CoinsPage />} />
      <Route path="/spend" element={<SpendPage />} />
      <Route path="/receive" element={<ReceivePage />} />
      <Route path="/health" element={<HealthPage />} />
      <Route path="/privacy" element={<PrivacyPage />} />
      <Route path="/node" element={<NodePage />} />
      <Route path="/inheritance" element={<InheritancePage />} />
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
