// The address-list commands: the records they answer and the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

export type SavedAddressState = "fresh" | "given_out" | "used";

export interface SavedAddress {
  id: string;
  address: string;
  label: string | null;
  position: number;
  given_out_at: string | null;
  used_at: string | null;
  received_sats: number | null;
  device_checked_at: string | null;
  created_at: string;
  state: SavedAddressState;
}

export interface AddressList {
  id: string;
  name: string;
  network: string;
  low_at: number;
  last_checked_at: string | null;
  fresh: number;
  given_out: number;
  used: number;
  low: boolean;
  /** Not yet used first, then used ones, each by position. */
  addresses: SavedAddress[];
}

export interface SkippedAddress {
  /** The piece whole, or when `cut` its start (80 characters or more, a link's address whole) and "…". */
  text: string;
  reason: string;
  cut: boolean;
}

export interface SavedAddressImport {
  added: number;
  skipped: SkippedAddress[];
}

export interface AddressCheckResult {
  checked: number;
  newly_used: number;
  new_alerts: number;
  /** The chain the server follows ("bitcoin", "testnet", "signet", "regtest"); null when none was asked. */
  server_network: string | null;
}

export interface AddressListCommands {
  list_address_lists: { args: NoArgs; answer: AddressList[] };
  create_address_list: { args: { name: string; network?: string | null }; answer: string };
  update_address_list: { args: { id: string; name: string; lowAt: number }; answer: null };
  delete_address_list: { args: { id: string }; answer: null };
  add_saved_addresses: { args: { listId: string; text: string }; answer: SavedAddressImport };
  give_out_next_address: { args: { listId: string }; answer: SavedAddress };
  set_saved_checked: { args: { id: string; checked: boolean }; answer: SavedAddress };
  update_saved_address: { args: { id: string; label?: string | null }; answer: SavedAddress };
  delete_saved_address: { args: { id: string }; answer: null };
  check_address_lists: { args: NoArgs; answer: AddressCheckResult };
}
