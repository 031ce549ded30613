import { vi } from "vitest";
import type { PeltoHost } from "@/host/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the host's bridge: each command answers from `handlers` (a thrown value becomes the
 * rejection); a command without a handler is rejected the way the back end rejects unbuilt ones.
 * Every call is recorded in order.
 */
export function installFakeHost(handlers: Record<string, Handler>) {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const host: PeltoHost = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      const handler = handlers[command];
      if (!handler) throw `${command} is not built yet`;
      return handler(args);
    },
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return Promise.resolve(() => set.delete(handler));
    },
    version: async () => "0.6.0",
    ask: async () => false,
  };
  if (typeof window === "undefined") vi.stubGlobal("window", { __PELTO__: host });
  else window.__PELTO__ = host;
  return {
    calls,
    commands: () => calls.map(([command]) => command),
    emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((handler) => handler(payload)),
  };
}

/**
 * `promise`, or a failure naming `what` once `ms` pass without it settling: a regression that leaves a
 * command's answer held fails within seconds, saying which answer never came, not at the test's time limit.
 */
export function within<T>(what: string, promise: Promise<T>, ms = 2000): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`no answer within ${ms / 1000} s: ${what}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
