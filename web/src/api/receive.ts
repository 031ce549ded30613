import { call, type JsonRecord } from "./call";

export interface ReceiveAddress {
  id: string;
  index: number;
  address: string;
  path: string;
  label: string | null;
  amount_sats: number | null;
  device_checked_at: string | null;
  created_at: string;
  used: boolean;
  received_sats: number;
}

export interface ReceiveOverview {
  wallet_id: string;
  wallet_name: string;
  can_receive: boolean;
  reason: string | null;
  synced: boolean;
  fingerprints: string[];
  checksum: string | null;
  gap_limit: number;
  unused_given_out: number;
  fixed: boolean;
  addresses: ReceiveAddress[];
}

export const receiveOverview = (walletId: string) => call<ReceiveOverview>("receive_overview", { walletId });
export const newReceiveAddress = (walletId: string, label?: string | null, amountSats?: number | null) =>
  call<ReceiveAddress>("new_receive_address", { walletId, label, amountSats });
export const setReceiveChecked = (id: string, checked: boolean) =>
  call<ReceiveAddress>("set_receive_checked", { id, checked });
/** The QR matrix of `text`: rows of "1" (dark) and "0" (light), without a quiet zone. */
export const paymentQr = (text: string) => call<JsonRecord>("payment_qr", { text });
