// What the Node page derives from the saved connections and its form, kept apart from the components.
import { readNumber, wholeNumber } from "@/lib/numbers";
import type { SecretKind } from "@/lib/secretScreen";
import type { NewNodeConfig, NodeConfig, NodeStatus } from "./api";

export const CORE = "bitcoin_core_rpc";
export const ELECTRUM = "electrum";

/** The public Electrum server offered to users without a node of their own. */
export const PUBLIC_ELECTRUM_PRESET = {
  label: "Blockstream (public)",
  host: "electrum.blockstream.info",
  port: 50002,
} as const;

export type AuthMode = "cookie" | "userpass";

/** A port: a whole number from 1 to 65535. */
export const PORT = wholeNumber(1, 65535, "50002");

export interface FormState {
  kind: string;
  label: string;
  host: string;
  /** The port as typed. */
  port: string;
  authMode: AuthMode;
  rpcUser: string;
  rpcPassword: string;
  cookiePath: string;
  useTls: boolean;
  presetChosen: boolean;
}

/** The kind of spending secret each text the back end screens holds, or null. */
export type ScreenedKinds = Record<"label" | "host" | "rpcUser" | "cookiePath", SecretKind | null>;

export const NEW_FORM: FormState = {
  kind: ELECTRUM,
  label: "",
  host: "127.0.0.1",
  port: "50002",
  authMode: "cookie",
  rpcUser: "",
  rpcPassword: "",
  cookiePath: "",
  useTls: true,
  presetChosen: false,
};

export function formFor(config: NodeConfig): FormState {
  return {
    kind: config.kind,
    label: config.label,
    host: config.host,
    port: String(config.port),
    authMode: config.cookie_path !== null ? "cookie" : "userpass",
    rpcUser: config.rpc_user ?? "",
    rpcPassword: "",
    cookiePath: config.cookie_path ?? "",
    useTls: config.use_tls,
    presetChosen: false,
  };
}

/**
 * The record sent to add_node_config / update_node_config. Saving waits for a port that reads as one; until
 * then the record's port is NaN, which no request carries.
 */
export function payloadOf(form: FormState): NewNodeConfig {
  const core = form.kind === CORE;
  const port = readNumber(form.port, PORT);
  const payload: NewNodeConfig = {
    kind: form.kind,
    label: form.label,
    host: form.host,
    port: port.kind === "number" ? port.value : Number.NaN,
    use_tls: core ? false : form.useTls,
    use_tor: false,
  };
  if (core && form.authMode === "userpass") {
    payload.rpc_user = form.rpcUser;
    payload.rpc_password = form.rpcPassword;
  }
  if (core && form.authMode === "cookie") payload.cookie_path = form.cookiePath;
  return payload;
}

/** The primary of each kind among enabled connections: the marked one, else the oldest. */
export function primaryIds(configs: NodeConfig[]): Set<string> {
  const ids = new Set<string>();
  for (const kind of [CORE, ELECTRUM]) {
    const enabled = configs.filter((c) => c.enabled && c.kind === kind);
    const primary = enabled.find((c) => c.is_default) ?? enabled[0];
    if (primary) ids.add(primary.id);
  }
  return ids;
}

/** Enabled connections for which an earlier enabled one has the same kind, host (any case) and port. */
export function duplicateIds(configs: NodeConfig[]): Set<string> {
  const ids = new Set<string>();
  const seen = new Set<string>();
  for (const c of configs) {
    if (!c.enabled) continue;
    const key = `${c.kind}\u0000${c.host.toLowerCase()}\u0000${c.port}`;
    if (seen.has(key)) ids.add(c.id);
    seen.add(key);
  }
  return ids;
}

/** The text after the explorer height in the chain tip cross-check. */
export function crossCheckText(explorerHeight: number | null, status: NodeStatus | undefined): string {
  const shown = `Explorer height ${explorerHeight === null ? "—" : explorerHeight.toLocaleString()}`;
  const core = status?.core;
  if (!core) return `${shown} · Bitcoin Core isn't reachable to compare`;
  let tail = " (in step)";
  if (explorerHeight !== null && explorerHeight !== core.blocks) {
    const apart = Math.abs(explorerHeight - core.blocks);
    tail = ` (${apart.toLocaleString()} block${apart === 1 ? "" : "s"} apart)`;
  }
  return `${shown} vs Core height ${core.blocks.toLocaleString()}${tail}`;
}

