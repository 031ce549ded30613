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

// "cold_storage" reads "cold storage".
export const custodyLabel = (custody: string) => custody.replace("_", " ");
