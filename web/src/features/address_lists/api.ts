import { call } from "@/api/commands";

export type * from "./commands";

export const listAddressLists = () => call("list_address_lists");
/** The new list's id; every list made here is a "bitcoin" list. */
export const createAddressList = (name: string) => call("create_address_list", { name });
export const updateAddressList = (id: string, name: string, lowAt: number) =>
  call("update_address_list", { id, name, lowAt });
export const deleteAddressList = (id: string) => call("delete_address_list", { id });
export const addSavedAddresses = (listId: string, text: string) => call("add_saved_addresses", { listId, text });
export const deleteSavedAddress = (id: string) => call("delete_saved_address", { id });
export const giveOutNextAddress = (listId: string) => call("give_out_next_address", { listId });
export const setSavedChecked = (id: string, checked: boolean) => call("set_saved_checked", { id, checked });
export const checkAddressLists = () => call("check_address_lists");
