import { useEffect } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { listen } from "@/host/bridge";
import { vaultAppHidden, vaultTouch } from "@/features/vault/api";
import { useVaultStore } from "@/stores/vault";
import { toast } from "@/components/ui/toast-store";

const TOUCH_INTERVAL_MS = 10_000;
const ACTIVITY_EVENTS = ["pointerdown", "keydown", "wheel", "touchstart", "mousemove"] as const;

/**
 * Keeps the back end's idle timer informed while the vault is unlocked, and reacts when the auto-lock
 * fires: the cached data goes, the status is read again and the unlock screen takes over.
 */
export function useVaultSession(unlocked: boolean): void {
  const queryClient = useQueryClient();

  useEffect(() => {
    let mounted = true;
    const unlisten = listen("vault-locked", () => {
      queryClient.clear();
      // The key is already out: the window locks even when the status cannot be read just now.
      useVaultStore.setState({ unlocked: false });
      void useVaultStore
        .getState()
        .refresh()
        .catch(() => undefined)
        .finally(() => {
          if (mounted) {
            toast({
              title: "Pelto locked",
              description: "It locked after a period of inactivity. You can change this in Settings.",
            });
          }
        });
    });
    return () => {
      mounted = false;
      unlisten();
    };
  }, [queryClient]);

  useEffect(() => {
    if (!unlocked) return;
    let lastSent = 0;
    const touch = () => {
      const now = Date.now();
      if (lastSent !== 0 && now - lastSent < TOUCH_INTERVAL_MS) return;
      lastSent = now;
      void vaultTouch().catch(() => undefined);
    };
    const visibility = () => void vaultAppHidden(document.visibilityState === "hidden").catch(() => undefined);
    touch();
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, touch, { passive: true });
    document.addEventListener("visibilitychange", visibility);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, touch);
      document.removeEventListener("visibilitychange", visibility);
    };
  }, [unlocked]);
}
