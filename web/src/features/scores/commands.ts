// The score commands: security configuration, the three scores, the privacy dashboard and health history.
import type { NoArgs } from "@/api/commands";

export type ActionPriority = "critical" | "high" | "medium" | "low";

export interface ScoreFactor {
  key: string;
  label: string;
  points: number;
  max_points: number;
  detail: string;
}

export interface RecommendedAction {
  id: string;
  title: string;
  description: string;
  priority: ActionPriority;
  points_available: number;
  category: "security" | "privacy" | "inheritance" | string;
}

export interface ScoreReport {
  score: number;
  max_score: number;
  factors: ScoreFactor[];
  recommended_actions: RecommendedAction[];
}

export type Exchange2faType = "none" | "sms" | "totp" | "hardware_key";

/** The fields of a security configuration row to change; absent or null fields stay as they are. */
export interface SecurityConfigPatch {
  wallet_id?: string | null;
  hardware_wallet_model?: string | null;
  firmware_up_to_date?: boolean | null;
  passphrase_enabled?: boolean | null;
  geographic_redundancy_locations?: number | null;
  backup_tested?: boolean | null;
  exchange_2fa_type?: Exchange2faType | null;
}

export interface SecurityConfig {
  id: string;
  wallet_id: string | null;
  hardware_wallet_model: string | null;
  firmware_up_to_date: boolean | null;
  passphrase_enabled: boolean;
  is_multisig: boolean;
  geographic_redundancy_locations: number;
  backup_tested: boolean;
  backup_tested_at: string | null;
  exchange_2fa_type: Exchange2faType | null;
  updated_at: string;
}

export interface DimensionScore {
  key: string;
  weight: number;
  score: number;
}

export interface NodeHealth {
  configured: boolean;
  node_label: string | null;
  score: number | null;
  reasons: string[];
  error: string | null;
}

export interface HealthScore {
  composite_score: number;
  dimensions: DimensionScore[];
  node: NodeHealth;
}

export interface HealthSnapshot {
  id: string;
  taken_at: string;
  security_score: number;
  privacy_score: number;
  liquidity_score: number;
  inheritance_score: number;
  redundancy_score: number;
  node_health_score: number | null;
  lightning_health_score: number | null;
  tax_readiness_score: number;
  composite_score: number;
  details_json: string;
}

export interface PrivacyDashboard {
  wallet_count: number;
  utxo_count: number;
  total_sats: number;
  script_mix: { script: string; count: number; sats: number }[];
  reuse: {
    reused_addresses: number;
    coins_on_reused_addresses: number;
    sats_on_reused_addresses: number;
    worst: { address: string; coins: number; sats: number }[];
  };
  consolidation: {
    level: "n/a" | "fragmented" | "concentrated" | "balanced" | string;
    largest_share_pct: number;
    small_coin_share_pct: number;
    detail: string;
  };
  sync_source: {
    configured: boolean;
    label: string | null;
    host: string | null;
    port: number | null;
    use_tls: boolean;
    last_connected_at: string | null;
    note: string;
  };
}

export interface ScoresCommands {
  get_security_score: { args: NoArgs; answer: ScoreReport };
  get_privacy_score: { args: NoArgs; answer: ScoreReport };
  /** Changes the present fields of one row (creating the global row when missing) and answers the row. */
  update_security_config: { args: { patch: SecurityConfigPatch }; answer: SecurityConfig };
  get_privacy_dashboard: { args: NoArgs; answer: PrivacyDashboard };
  get_health_score: { args: NoArgs; answer: HealthScore };
  get_health_history: { args: { limit?: number | null }; answer: HealthSnapshot[] };
  /** The id of the stored snapshot. */
  record_health_snapshot: { args: NoArgs; answer: string };
  /** Starts the daily snapshot in the background; answers null at once. */
  run_daily_health_snapshot: { args: NoArgs; answer: null };
}
