// One typed wrapper per sync command.
import { call } from "@/api/commands";

export type * from "./commands";

export const syncWallet = (id: string) => call("sync_wallet", { id });
export const acknowledgePublicElectrum = (host: string, port: number) =>
  call("acknowledge_public_electrum", { host, port });
