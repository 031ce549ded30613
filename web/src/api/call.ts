import { invoke } from "@/host/bridge";

/** A JSON record whose fields a page reads by name; families narrow it where the shape is settled. */
export type JsonRecord = Record<string, unknown>;

/** The argument object as sent: a value that is undefined is left out (an absent optional argument). */
export function sentArgs(args: Record<string, unknown>): Record<string, unknown> {
  const sent: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return sent;
}

/**
 * Invokes a command that is not in the typed map of api/commands.ts yet (its feature has not landed).
 * A value that is undefined is left out, which the back end reads as an absent optional argument; null
 * is sent as null. Features that have landed use the typed `call` of api/commands.ts instead.
 */
export function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(command, sentArgs(args));
}
