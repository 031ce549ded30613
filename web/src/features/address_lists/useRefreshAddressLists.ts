import { useQueryClient } from "@tanstack/react-query";
import { QK } from "@/api/queryKeys";

/** After any change to the lists: the lists and every alert query read again. */
export function useRefreshAddressLists() {
  const queryClient = useQueryClient();
  return () => {
    void queryClient.invalidateQueries({ queryKey: [QK.addressLists] });
    void queryClient.invalidateQueries({ queryKey: [QK.alerts] });
  };
}
