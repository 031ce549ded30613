import { describe, expect, it } from "vitest";
import type { InheritanceConfig } from "@/features/inheritance/commands";
import type { NodeConfig, NodeStatus } from "@/features/nodes/commands";
import type { PrivacyDashboard, ScoreReport } from "@/features/scores/commands";
import type { Wallet } from "@/features/wallets/commands";
import { primaryNodeAddress, recommendations, serviceState, type StatusRead, type TodayData } from "./todayRules";

const wallet = (name: string, extra: Partial<Wallet> = {}) =>
  ({ id: name, name, source_type: "descriptor", archived: false, last_synced_at: "2026-01-01T00:00:00Z", ...extra }) as Wallet;
const plan = (extra: Partial<InheritanceConfig> = {}) =>
  ({ has_instructions: true, test_status: "tested_pass", contacts: [{ id: "c" }], ...extra }) as InheritanceConfig;
const dashboard = (reused: number, level = "balanced", utxos = 5) =>
  ({ utxo_count: utxos, reuse: { reused_addresses: reused }, consolidation: { level, detail: "Many small coins." } }) as PrivacyDashboard;
const report = (...actions: [string, string][]) =>
  ({ score: 50, recommended_actions: actions.map(([id, priority]) => ({ id, title: `T ${id}`, description: `D ${id}`, priority })) }) as ScoreReport;
const up: StatusRead = { data: { core: {} as NodeStatus["core"], electrum: { connected: true } as NodeStatus["electrum"] }, failed: false };

// Everything set up and fine: no recommendation at all.
const calm: TodayData = {
  wallets: [wallet("a")],
  status: up,
  coreAddress: "127.0.0.1:8332",
  electrumAddress: "127.0.0.1:50001",
  inheritance: plan(),
  reminder: { review_by: "2030-01-01", note: null, overdue: false },
  dashboard: dashboard(0),
  privacy: report(),
  security: report(),
  tax: { ready: true, total_utxos: 5, with_basis: 5, missing: 0 },
};
const ids = (d: Partial<TodayData>) => recommendations({ ...calm, ...d }).map((r) => r.id);
const titles = (d: Partial<TodayData>) => recommendations({ ...calm, ...d }).map((r) => r.title);

describe("recommendations", () => {
  it("has nothing to say when all is well", () => {
    expect(ids({})).toEqual([]);
  });

  it.each<[string, Partial<TodayData>, string[]]>([
    ["no wallets: add one, and no inheritance items", { wallets: [], inheritance: plan({ has_instructions: false }) }, ["no-wallet"]],
    ["wallets not loaded yet: nothing about wallets", { wallets: undefined }, []],
    ["core down", { status: { data: { core: null, electrum: { connected: true } } as NodeStatus, failed: false } }, ["core-down"]],
    ["electrum absent from the status", { status: { data: { core: {} } as NodeStatus, failed: false } }, ["electrum-down"]],
    ["status still loading: nothing down yet", { status: { data: undefined, failed: false } }, []],
    ["a failed status counts as both down", { status: { data: undefined, failed: true } }, ["core-down", "electrum-down"]],
    ["nothing configured: Electrum (high) before Core (low)", { coreAddress: null, electrumAddress: null, status: { data: undefined, failed: false } }, ["electrum-unset", "core-unset"]],
    ["never synced, manual and archived wallets aside", { wallets: [wallet("a", { last_synced_at: null }), wallet("m", { source_type: "manual", last_synced_at: null }), wallet("x", { archived: true, last_synced_at: null })] }, ["never-synced"]],
    ["overdue review", { reminder: { review_by: "2020-01-01", note: null, overdue: true } }, ["review-overdue"]],
    ["no letter, untested, no contact", { inheritance: plan({ has_instructions: false, test_status: "never_tested", contacts: [] }) }, ["no-letter", "untested", "no-contact"]],
    ["a failed test is not 'untested'", { inheritance: plan({ test_status: "tested_fail" }) }, []],
    ["inheritance not loaded: no inheritance items", { inheritance: undefined, reminder: { review_by: "2020-01-01", note: null, overdue: true } }, []],
    ["reuse and a fragmented shape", { dashboard: dashboard(2, "fragmented") }, ["reuse", "coins-shape"]],
    ["no coins: the dashboard says nothing", { dashboard: dashboard(2, "fragmented", 0) }, []],
    ["first privacy action, first two security actions", { privacy: report(["p1", "low"], ["p2", "low"]), security: report(["s1", "medium"], ["s2", "low"], ["s3", "low"]) }, ["security-s1", "privacy-p1", "security-s2"]],
    ["coins missing a cost basis", { tax: { ready: false, total_utxos: 3, with_basis: 2, missing: 1 } }, ["tax"]],
  ])("%s", (_name, data, expected) => {
    expect(ids(data)).toEqual(expected);
  });

  it("sorts by priority, keeps collection order within one, and cuts at seven", () => {
    const crowded: Partial<TodayData> = {
      wallets: [wallet("a", { last_synced_at: null }), wallet("b", { last_synced_at: null })],
      coreAddress: null,
      status: { data: { core: null, electrum: { connected: false } } as NodeStatus, failed: false },
      inheritance: plan({ has_instructions: false, test_status: "never_tested", contacts: [] }),
      reminder: { review_by: "2020-01-01", note: null, overdue: true },
      dashboard: dashboard(1, "concentrated"),
      security: report(["s1", "critical"]),
      tax: { ready: false, total_utxos: 3, with_basis: 0, missing: 3 },
    };
    expect(ids(crowded)).toEqual([
      "security-s1",
      "electrum-down",
      "review-overdue",
      "never-synced",
      "no-letter",
      "untested",
      "reuse",
    ]);
  });

  it("writes counts in the singular and the plural", () => {
    const once = titles({
      wallets: [wallet("a", { last_synced_at: null })],
      dashboard: dashboard(1),
      tax: { ready: false, total_utxos: 1, with_basis: 0, missing: 1 },
    });
    expect(once).toEqual(["1 wallet has never synced", "1 address hold more than one coin", "Add cost basis for 1 coin"]);
    const many = titles({
      wallets: [wallet("a", { last_synced_at: null }), wallet("b", { last_synced_at: null })],
      dashboard: dashboard(3),
      tax: { ready: false, total_utxos: 4, with_basis: 0, missing: 4 },
    });
    expect(many).toEqual(["2 wallets have never synced", "3 addresses hold more than one coin", "Add cost basis for 4 coins"]);
  });
});

describe("service states", () => {
  const address = "127.0.0.1:50001";
  it.each<[string, string | null, StatusRead, string, string]>([
    ["no address is unset", null, up, "unset", "unset"],
    ["loading is checking", address, { data: undefined, failed: false }, "checking", "checking"],
    ["both present is ok", address, up, "ok", "ok"],
    ["absent parts are down", address, { data: { core: null, electrum: null }, failed: false }, "down", "down"],
    ["Electrum not connected is down", address, { data: { core: null, electrum: { connected: false } } as NodeStatus, failed: false }, "down", "down"],
    ["a failed status never stays checking", address, { data: undefined, failed: true }, "down", "down"],
  ])("%s", (_name, addr, status, core, electrum) => {
    expect(serviceState(addr, status, "core")).toBe(core);
    expect(serviceState(addr, status, "electrum")).toBe(electrum);
  });

  it("picks the default enabled configuration of a kind, else the oldest", () => {
    const c = (id: string, kind: string, extra: Partial<NodeConfig> = {}) =>
      ({ id, kind, host: id, port: 1, enabled: true, is_default: false, ...extra }) as NodeConfig;
    const list = [c("old", "electrum"), c("off", "electrum", { enabled: false, is_default: true }), c("def", "electrum", { is_default: true }), c("core", "bitcoin_core_rpc")];
    expect(primaryNodeAddress(list, "electrum")).toBe("def:1");
    expect(primaryNodeAddress(list.slice(0, 2), "electrum")).toBe("old:1");
    expect(primaryNodeAddress(list, "bitcoin_core_rpc")).toBe("core:1");
    expect(primaryNodeAddress([], "electrum")).toBeNull();
    expect(primaryNodeAddress(undefined, "electrum")).toBeNull();
  });
});
