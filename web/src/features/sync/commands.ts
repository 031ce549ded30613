// The sync commands: the record a sync answers and the typed map joined in api/commands.ts.

export interface SyncResult {
  wallet_id: string;
  new_addresses: number;
  new_utxos: number;
  new_transactions: number;
  balance_sats: number;
}

export interface SyncCommands {
  sync_wallet: { args: { id: string }; answer: SyncResult };
  acknowledge_public_electrum: { args: { host: string; port: number }; answer: null };
}
