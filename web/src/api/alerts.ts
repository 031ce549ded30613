import { call, type JsonRecord } from "./call";

export interface AddressList extends JsonRecord {
  id: string;
  name: string;
  addresses: JsonRecord[];
}

export interface BalanceAlert {
  wallet_id: string;
  threshold_sats: number;
  is_above: boolean;
}

export interface AddressListCheck {
  checked: number;
  newly_used: number;
  new_alerts: number;
}

export const listAlerts = (includeRead?: boolean) => call<JsonRecord[]>("list_alerts", { includeRead });
/** Marks the given alerts read; without ids every unread alert. */
export const markAlertsRead = (ids?: string[] | null) => call<null>("mark_alerts_read", { ids: ids ?? null });
export const listBalanceAlerts = () => call<BalanceAlert[]>("list_balance_alerts");
/** Stores the wallet's balance alert; no threshold deletes it. */
export const setBalanceAlert = (walletId: string, thresholdSats?: number | null) =>
  call<null>("set_balance_alert", { walletId, thresholdSats });

export const listAddressLists = () => call<AddressList[]>("list_address_lists");
/** The new list's id. */
export const createAddressList = (name: string, network?: string | null) =>
  call<string>("create_address_list", { name, network });
export const updateAddressList = (id: string, name: string, lowAt: number) =>
  call<null>("update_address_list", { id, name, lowAt });
export const deleteAddressList = (id: string) => call<null>("delete_address_list", { id });
export const addSavedAddresses = (listId: string, text: string) =>
  call<JsonRecord>("add_saved_addresses", { listId, text });
export const deleteSavedAddress = (id: string) => call<null>("delete_saved_address", { id });
export const giveOutNextAddress = (listId: string) => call<JsonRecord>("give_out_next_address", { listId });
export const setSavedChecked = (id: string, checked: boolean) =>
  call<JsonRecord>("set_saved_checked", { id, checked });
export const checkAddressLists = () => call<AddressListCheck>("check_address_lists");
