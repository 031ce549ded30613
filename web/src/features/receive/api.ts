// One typed wrapper per receive command.
import { call } from "@/api/commands";

export type * from "./commands";

export const receiveOverview = (walletId: string) => call("receive_overview", { walletId });
export const newReceiveAddress = (walletId: string, label: string | null, amountSats: number | null) =>
  call("new_receive_address", { walletId, label, amountSats });
export const updateReceiveAddress = (id: string, label: string | null, amountSats: number | null) =>
  call("update_receive_address", { id, label, amountSats });
export const setReceiveChecked = (id: string, checked: boolean) => call("set_receive_checked", { id, checked });
export const paymentQr = (text: string) => call("payment_qr", { text });
