import { useEffect, useState } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import { keepFocusInView } from "@/lib/focusInView";
import { createQueryClient } from "@/lib/queryClient";
import { TooltipProvider } from "@/components/ui/tooltip";
import { Toaster } from "@/components/ui/toaster";
import { toast } from "@/components/ui/toast-store";
import { takePageRestarted } from "@/host/pageRestart";
import { PublicServerDialog } from "@/features/sync/PublicServerDialog";
import { App } from "./App";

/**
 * Everything around `App`: query cache, tooltips, hash router, toasts and the public-server dialog. The
 * application fills the window; a screen taller than it scrolls, the toasts float over it. A page loaded
 * again after its process ended says so in a toast that stays until closed.
 */
export function Root() {
  const [queryClient] = useState(createQueryClient);
  useEffect(keepFocusInView, []);
  useEffect(() => {
    if (!takePageRestarted()) return;
    toast({
      title: "The page stopped and was reloaded",
      description:
        "The process that shows Pelto's page ended unexpectedly, so Pelto loaded the page again. Everything you had saved is kept; anything typed but not yet saved needs entering again.",
      duration: Infinity,
    });
  }, []);
  return (
    <QueryClientProvider client={queryClient}>
      {/* A tooltip takes no pointer (tooltip.tsx), so it goes as the pointer leaves its control. */}
      <TooltipProvider delayDuration={200} disableHoverableContent>
        <div className="h-full overflow-y-auto">
          <HashRouter>
            <App />
          </HashRouter>
        </div>
        <Toaster />
        <PublicServerDialog />
      </TooltipProvider>
    </QueryClientProvider>
  );
}
