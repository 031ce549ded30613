// How wallets are shown: custody colours, risk badges and source labels.

export const CUSTODY_COLORS: Record<string, string> = {
  cold_storage: "#9AA4B2",
  multisig_vault: "#6EA8A0",
  hot_wallet: "#C98B8B",
  lightning: "#A596C8",
  mining: "#C2A878",
  exchange: "#7B9CC4",
  etf: "#7BB0BC",
  retirement: "#B98DA6",
  other: "#6B7280",
};

export const custodyColor = (custody: string) => CUSTODY_COLORS[custody] ?? "#6B7280";

export type BadgeVariant = "destructive" | "warning" | "success" | "muted";
const RISK_BADGE_VARIANTS: Record<string, BadgeVariant> = { high: "destructive", medium: "warning", low: "success" };
export const riskVariant = (risk: string): BadgeVariant => RISK_BADGE_VARIANTS[risk] ?? "muted";

const SOURCE_LABELS: Record<string, string> = {
  descriptor: "Descriptor",
  xpub: "xpub",
  ypub: "ypub",
  zpub: "zpub",
  address: "Single address",
  multisig_descriptor: "Multisig",
  manual: "Tracked by hand",
};
export const sourceLabel = (source: string) => SOURCE_LABELS[source] ?? source;

// How each custody type is named wherever one is shown (lists, chart tooltips, the Map); a type this page
// does not know reads with its first "_" as a space.
const CUSTODY_NAMES: Record<string, string> = {
  cold_storage: "Cold storage",
  multisig_vault: "Multisig vault",
  hot_wallet: "Hot wallet",
  lightning: "Lightning",
  mining: "Mining",
  exchange: "Exchange",
  etf: "ETF",
  retirement: "Retirement account",
  other: "Other",
};
export const custodyLabel = (custody: string) => CUSTODY_NAMES[custody] ?? custody.replace("_", " ");
