import { create } from "zustand";

/** The acknowledgement being asked for: which server, and the action to run again once agreed. */
export interface PendingPublicServer {
  host: string;
  port: number;
  retry: () => void;
}

export interface PublicServerState {
  pending: PendingPublicServer | null;
  set: (pending: PendingPublicServer | null) => void;
}

export const usePublicServerStore = create<PublicServerState>()((set) => ({
  pending: null,
  set: (pending) => set({ pending }),
}));

/** The code a command's error text starts with when the public-server gate refuses it. */
export const PUBLIC_SERVER_NOT_ACKNOWLEDGED = "PUBLIC_SERVER_NOT_ACKNOWLEDGED";

/**
 * Recognises the gate's refusal ("PUBLIC_SERVER_NOT_ACKNOWLEDGED|host|port"): opens the dialog for that
 * server with `retry` and answers true. Any other error answers false and changes nothing, so the caller
 * shows its own message.
 */
export function parsePublicServerError(error: unknown, retry: () => void): boolean {
  const pieces = String(error).split("|");
  if (pieces[0] !== PUBLIC_SERVER_NOT_ACKNOWLEDGED || pieces.length < 3) return false;
  usePublicServerStore.getState().set({ host: pieces[1], port: Number(pieces[2]), retry });
  return true;
}
