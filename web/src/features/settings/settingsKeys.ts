// The query keys the Settings cards read and mark stale.
import { QK } from "@/api/queryKeys";

export const SETTINGS_KEYS = {
  backups: [QK.backups] as const,
  autoLock: ["auto-lock"] as const,
  appVersion: ["app-version"] as const,
  dailySnapshot: ["pref", "health_snapshot_daily"] as const,
};
