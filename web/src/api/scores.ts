import { call, type JsonRecord } from "./call";

export type ActionPriority = "critical" | "high" | "medium" | "low";

export interface RecommendedAction {
  id: string;
  title: string;
  description: string;
  priority: ActionPriority;
}

export interface ScoreReport extends JsonRecord {
  score: number;
  recommended_actions: RecommendedAction[];
}

export interface HealthSnapshot extends JsonRecord {
  taken_at: string;
  composite_score: number;
}

export const getSecurityScore = () => call<ScoreReport>("get_security_score");
export const getPrivacyScore = () => call<ScoreReport>("get_privacy_score");
export const getPrivacyDashboard = () => call<JsonRecord>("get_privacy_dashboard");
export const getHealthScore = () => call<JsonRecord>("get_health_score");
export const getHealthHistory = (limit?: number | null) => call<HealthSnapshot[]>("get_health_history", { limit });
/** The id of the stored snapshot. */
export const recordHealthSnapshot = () => call<string>("record_health_snapshot");
/** Starts the daily snapshot in the background; answers null at once. */
export const runDailyHealthSnapshot = () => call<null>("run_daily_health_snapshot");
export const updateSecurityConfig = (patch: JsonRecord) => call<JsonRecord>("update_security_config", { patch });
