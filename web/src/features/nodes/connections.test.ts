import { describe, expect, it } from "vitest";
import type { NodeConfig, NodeStatus } from "./api";
import { crossCheckText, duplicateIds, NEW_FORM, payloadOf, primaryIds } from "./connections";

function config(id: string, patch: Partial<NodeConfig> = {}): NodeConfig {
  return {
    id, kind: "electrum", label: id, host: "127.0.0.1", port: 50002, rpc_user: null, cookie_path: null,
    use_tls: true, use_tor: false, enabled: true, is_default: false, last_connected_at: null, third_party: false,
    ...patch,
  };
}

const withCore = (blocks: number): NodeStatus => ({
  core: { blocks } as NodeStatus["core"] & object,
  electrum: null,
});

describe("crossCheckText", () => {
  it.each<[string, number | null, NodeStatus | undefined, string]>([
    ["one block apart is singular", 870_001, withCore(870_000), "Explorer height 870,001 vs Core height 870,000 (1 block apart)"],
    ["three blocks apart", 870_000, withCore(870_003), "Explorer height 870,000 vs Core height 870,003 (3 blocks apart)"],
    ["equal heights are in step", 870_000, withCore(870_000), "Explorer height 870,000 vs Core height 870,000 (in step)"],
    ["no core to compare", 870_000, { core: null, electrum: null }, "Explorer height 870,000 · Bitcoin Core isn't reachable to compare"],
  ])("%s", (_name, height, status, expected) => {
    expect(crossCheckText(height, status)).toBe(expected);
  });
});

describe("primary and duplicates", () => {
  it("takes the marked primary, else the oldest enabled of each kind", () => {
    const list = [
      config("a", { enabled: false, is_default: false }),
      config("b"),
      config("c", { is_default: true }),
      config("d", { kind: "bitcoin_core_rpc" }),
    ];
    expect([...primaryIds(list)].sort()).toEqual(["c", "d"]);
    expect([...primaryIds([config("a", { enabled: false }), config("b")])]).toEqual(["b"]);
  });
  it("marks the newer of two enabled servers whose hosts differ only in case", () => {
    const list = [config("old", { host: "Node.LAN" }), config("new", { host: "node.lan" }), config("tls", { host: "node.lan", port: 50001 })];
    expect([...duplicateIds(list)]).toEqual(["new"]);
    expect([...duplicateIds([config("x", { enabled: false }), config("y")])]).toEqual([]);
  });
});

describe("payloadOf", () => {
  it("sends the cookie path as typed, even empty, and no credentials", () => {
    expect(payloadOf({ ...NEW_FORM, kind: "bitcoin_core_rpc", label: "n", port: "8332", authMode: "cookie", cookiePath: "" })).toEqual({
      kind: "bitcoin_core_rpc", label: "n", host: "127.0.0.1", port: 8332, use_tls: false, use_tor: false, cookie_path: "",
    });
  });
  it("sends user and an empty password to keep the saved one, with TLS off", () => {
    expect(payloadOf({ ...NEW_FORM, kind: "bitcoin_core_rpc", label: "n", authMode: "userpass", rpcUser: "alice", useTls: true })).toMatchObject({
      rpc_user: "alice", rpc_password: "", use_tls: false,
    });
  });
  it("sends neither for Electrum", () => {
    const p = payloadOf({ ...NEW_FORM, label: "e", rpcUser: "x", cookiePath: "y" });
    expect(p).not.toHaveProperty("rpc_user");
    expect(p).not.toHaveProperty("cookie_path");
    expect(p.use_tls).toBe(true);
  });
});
