// The typed command map: each landed feature declares its commands in features/<feature>/commands.ts as
// an interface from command name to { args; answer }, and joins it here. `call` is typed by the map, so
// a misspelt command, a missing argument or a wrong answer shape fails to compile.
import { invoke } from "@/host/bridge";
import type { AddressListCommands } from "@/features/address_lists/commands";
import type { AlertsCommands } from "@/features/alerts/commands";
import type { CoinCommands } from "@/features/coins/commands";
import type { BackupCommands } from "@/features/backup/commands";
import type { InheritanceCommands } from "@/features/inheritance/commands";
import type { NodeCommands } from "@/features/nodes/commands";
import type { ReceiveCommands } from "@/features/receive/commands";
import type { ScoresCommands } from "@/features/scores/commands";
import type { SettingsCommands } from "@/features/settings/commands";
import type { SpendingCommands } from "@/features/spending/commands";
import type { SyncCommands } from "@/features/sync/commands";
import type { VaultCommands } from "@/features/vault/commands";
import type { WalletCommands } from "@/features/wallets/commands";
import { sentArgs } from "./call";

/** The argument object of a command that takes none. */
export type NoArgs = Record<string, never>;

export type Commands = WalletCommands &
  SyncCommands &
  NodeCommands &
  VaultCommands &
  SettingsCommands &
  InheritanceCommands &
  BackupCommands &
  SpendingCommands &
  ReceiveCommands &
  ScoresCommands &
  CoinCommands &
  AlertsCommands &
  AddressListCommands;
export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]["args"];
export type AnswerOf<K extends CommandName> = Commands[K]["answer"];

/** The argument list of `call`: optional when every argument of the command is. */
type ArgList<K extends CommandName> = Record<never, never> extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

/**
 * Invokes `command` with its camelCase arguments and resolves with its answer; a failure rejects with
 * the back end's message as a string. A value that is undefined is left out, which the back end reads as
 * an absent optional argument; null is sent as null.
 */
export function call<K extends CommandName>(command: K, ...args: ArgList<K>): Promise<AnswerOf<K>> {
  const [given] = args;
  return invoke<AnswerOf<K>>(command, sentArgs((given ?? {}) as Record<string, unknown>));
}
