import { invoke } from "@/host/bridge";

/** A JSON record whose fields a page reads by name; families narrow it where the shape is settled. */
export type JsonRecord = Record<string, unknown>;

/**
 * Invokes `command` with the given camelCase arguments. A value that is undefined is left out, which
 * the back end reads as an absent optional argument; null is sent as null.
 */
export function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const sent: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return invoke<T>(command, sent);
}
