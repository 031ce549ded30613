// One typed wrapper per score command, and the query keys the score pages share.
import { call } from "@/api/commands";
import type { SecurityConfigPatch } from "./commands";

export type * from "./commands";

export const SCORE_KEYS = {
  securityScore: "security-score",
  privacyScore: "privacy-score",
  privacyDashboard: "privacy-dashboard",
  healthHistory: "health-history",
  securityConfig: "security-config",
} as const;

export const getSecurityScore = () => call("get_security_score");
export const getPrivacyScore = () => call("get_privacy_score");
export const getPrivacyDashboard = () => call("get_privacy_dashboard");
export const getHealthScore = () => call("get_health_score");
export const getHealthHistory = (limit?: number | null) => call("get_health_history", { limit });
export const recordHealthSnapshot = () => call("record_health_snapshot");
export const runDailyHealthSnapshot = () => call("run_daily_health_snapshot");
export const updateSecurityConfig = (patch: SecurityConfigPatch) => call("update_security_config", { patch });
