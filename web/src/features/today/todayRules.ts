// What the Today page derives from the data it reads: the node rows' states, the warning line and the
// recommended actions. Pure, so every rule is tested without rendering the page.
import type { ActionPriority, PrivacyDashboard, ScoreReport } from "@/features/scores/commands";
import type { InheritanceConfig, ReviewReminder } from "@/features/inheritance/commands";
import type { NodeConfig, NodeStatus } from "@/features/nodes/commands";
import type { TaxReadiness } from "@/features/coins/commands";
import type { Wallet } from "@/features/wallets/commands";

export interface Recommendation {
  id: string;
  title: string;
  detail: string;
  priority: ActionPriority;
  to: string;
}

export const PRIORITY_ORDER: Record<ActionPriority, number> = { critical: 0, high: 1, medium: 2, low: 3 };
export const PRIORITY_BADGE_VARIANTS = {
  critical: "destructive",
  high: "warning",
  medium: "secondary",
  low: "muted",
} as const;
export const MAX_RECOMMENDATIONS = 7;

export type ServiceState = "ok" | "down" | "unset" | "checking";

const plural = (n: number, word: string) => `${word}${n === 1 ? "" : "s"}`;

/** The first enabled configuration of a kind, default ones first (the list arrives oldest first), as host:port. */
export function primaryNodeAddress(configs: readonly NodeConfig[] | undefined, kind: string): string | null {
  const enabled = (configs ?? []).filter((c) => c.kind === kind && c.enabled);
  const first = [...enabled].sort((a, b) => Number(b.is_default) - Number(a.is_default))[0];
  return first ? `${first.host}:${first.port}` : null;
}

/** The node status as the page sees it: an answer, a failure, or neither yet. */
export interface StatusRead {
  data: NodeStatus | undefined;
  failed: boolean;
}

/** Whether the status has settled; a failed read counts, so a configured row never stays "checking". */
export const statusSettled = (status: StatusRead) => status.data !== undefined || status.failed;

export function serviceState(address: string | null, status: StatusRead, service: "core" | "electrum"): ServiceState {
  if (!address) return "unset";
  if (!statusSettled(status)) return "checking";
  if (service === "core") return status.data?.core ? "ok" : "down";
  return status.data?.electrum?.connected ? "ok" : "down";
}

/** The greatest last_synced_at among the wallets (UTC timestamps compare as text), or null. */
export function lastSync(wallets: readonly Wallet[] | undefined): string | null {
  let latest: string | null = null;
  for (const w of wallets ?? []) if (w.last_synced_at && (latest === null || w.last_synced_at > latest)) latest = w.last_synced_at;
  return latest;
}

/** The first half of the warning line when something is down, or null when nothing is. */
export function downLine(core: ServiceState, electrum: ServiceState): string | null {
  if (core === "down" && electrum === "down") return "Bitcoin Core and your Electrum server aren't responding.";
  if (core === "down") return "Bitcoin Core isn't responding.";
  if (electrum === "down") return "Your Electrum server isn't responding.";
  return null;
}

export interface TodayData {
  wallets: readonly Wallet[] | undefined;
  status: StatusRead;
  coreAddress: string | null;
  electrumAddress: string | null;
  inheritance: InheritanceConfig | undefined;
  reminder: ReviewReminder | undefined;
  dashboard: PrivacyDashboard | undefined;
  privacy: ScoreReport | undefined;
  security: ScoreReport | undefined;
  tax: TaxReadiness | undefined;
}

/** The recommended actions: collected in a fixed order, sorted by priority (stable), cut to seven. */
export function recommendations(d: TodayData): Recommendation[] {
  const out: Recommendation[] = [];
  const add = (id: string, title: string, detail: string, priority: ActionPriority, to: string) =>
    out.push({ id, title, detail, priority, to });
  const wallets = d.wallets;

  if (wallets && wallets.length === 0) {
    add("no-wallet", "Add your first wallet", "Portfolio shows how to export a descriptor or xpub and paste it in.", "high", "/portfolio");
  }
  if (statusSettled(d.status)) {
    if (serviceState(d.coreAddress, d.status, "core") === "down") {
      add("core-down", "Bitcoin Core isn't responding", `Couldn't reach ${d.coreAddress}. Health and fee data are last-known.`, "high", "/node");
    }
    if (serviceState(d.electrumAddress, d.status, "electrum") === "down") {
      add(
        "electrum-down",
        "Your Electrum server isn't responding",
        `Couldn't reach ${d.electrumAddress}. Balances are last-known until it is back.`,
        "high",
        "/node",
      );
    }
  }
  if (!d.electrumAddress) add("electrum-unset", "Connect an Electrum server", "Wallets need one to sync balances.", "high", "/node");
  if (!d.coreAddress) add("core-unset", "Connect Bitcoin Core", "Adds node health to your score.", "low", "/node");

  const neverSynced = (wallets ?? []).filter((w) => !w.archived && w.source_type !== "manual" && !w.last_synced_at).length;
  if (neverSynced > 0) {
    add(
      "never-synced",
      `${neverSynced} wallet${neverSynced === 1 ? " has" : "s have"} never synced`,
      "Sync from Portfolio to see real balances.",
      "medium",
      "/portfolio",
    );
  }

  if (wallets && wallets.length > 0 && d.inheritance) {
    if (d.reminder?.overdue) {
      add("review-overdue", "Your inheritance review date has passed", `It was due ${d.reminder.review_by}.`, "high", "/inheritance");
    }
    if (!d.inheritance.has_instructions) {
      add("no-letter", "Write your recovery letter", "Your family has nothing to follow yet.", "medium", "/inheritance");
    }
    if (d.inheritance.test_status === "never_tested") {
      add("untested", "Test your recovery plan", "A plan nobody has rehearsed tends to fail under stress.", "medium", "/inheritance");
    }
    if (d.inheritance.contacts.length === 0) {
      add("no-contact", "Name a recovery contact", "Someone who knows where to start.", "low", "/inheritance");
    }
  }

  if (d.dashboard && d.dashboard.utxo_count > 0) {
    const reused = d.dashboard.reuse.reused_addresses;
    if (reused > 0) {
      const title = `${reused} ${reused === 1 ? "address" : "addresses"} hold more than one coin`;
      add("reuse", title, "Reuse links your payments together.", "medium", "/privacy");
    }
    const level = d.dashboard.consolidation.level;
    if (level === "fragmented" || level === "concentrated") {
      add("coins-shape", `Your coins look ${level}`, d.dashboard.consolidation.detail, "low", "/privacy");
    }
  }

  for (const action of (d.privacy?.recommended_actions ?? []).slice(0, 1)) {
    add(`privacy-${action.id}`, action.title, action.description, action.priority, "/privacy");
  }
  for (const action of (d.security?.recommended_actions ?? []).slice(0, 2)) {
    add(`security-${action.id}`, action.title, action.description, action.priority, "/security");
  }

  if (d.tax && d.tax.total_utxos > 0 && d.tax.missing > 0) {
    add("tax", `Add cost basis for ${d.tax.missing} ${plural(d.tax.missing, "coin")}`, "Needed for lowest-tax spending.", "low", "/utxos");
  }

  // Array.prototype.sort is stable, so collection order holds within a priority.
  const rank = (p: ActionPriority) => PRIORITY_ORDER[p] ?? PRIORITY_ORDER.low;
  return out.sort((a, b) => rank(a.priority) - rank(b.priority)).slice(0, MAX_RECOMMENDATIONS);
}
