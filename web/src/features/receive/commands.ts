// The receive commands: the records they answer and the typed map joined in api/commands.ts.

/** One address handed out by a wallet. */
export interface ReceiveAddress {
  id: string;
  index: number;
  address: string;
  /** The derivation path, or a fixed text for a descriptor without a range. */
  path: string;
  label: string | null;
  amount_sats: number | null;
  device_checked_at: string | null;
  created_at: string;
  used: boolean;
  received_sats: number;
}

/** What a wallet can hand out, and what it already did, newest first. */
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

/** A QR code without its quiet zone: `modules` holds size × size of "1" (dark) and "0", row by row. */
export interface QrMatrix {
  size: number;
  modules: string;
}

export interface ReceiveCommands {
  receive_overview: { args: { walletId: string }; answer: ReceiveOverview };
  new_receive_address: {
    args: { walletId: string; label: string | null; amountSats: number | null };
    answer: ReceiveAddress;
  };
  update_receive_address: {
    args: { id: string; label: string | null; amountSats: number | null };
    answer: ReceiveAddress;
  };
  set_receive_checked: { args: { id: string; checked: boolean }; answer: ReceiveAddress };
  payment_qr: { args: { text: string }; answer: QrMatrix };
}
