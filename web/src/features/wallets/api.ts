// One typed wrapper per wallet command.
import { call } from "@/api/commands";
import type { NewMultisigWallet, NewWallet, WalletPatch } from "./commands";

export type * from "./commands";

export const listWallets = (includeArchived?: boolean) => call("list_wallets", { includeArchived });
export const addWallet = (input: NewWallet) => call("add_wallet", { input });
export const updateWallet = (id: string, patch: WalletPatch) => call("update_wallet", { id, patch });
export const detectSourceType = (input: string) => call("detect_source_type", { input });
export const archiveWallet = (id: string, archived: boolean) => call("archive_wallet", { id, archived });
export const addMultisigWallet = (wallet: NewMultisigWallet) => call("add_multisig_wallet", { ...wallet });
export const getMultisigConfig = (walletId: string) => call("get_multisig_config", { walletId });

export const listWalletBalances = (includeArchived?: boolean) => call("list_wallet_balances", { includeArchived });
export const portfolioSummary = () => call("portfolio_summary");
export const snapshotWallets = () => call("snapshot_wallets");
