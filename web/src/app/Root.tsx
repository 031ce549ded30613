import { useState } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import { keepEndInView } from "@/lib/keepEndInView";
import { createQueryClient } from "@/lib/queryClient";
import { TooltipProvider } from "@/components/ui/tooltip";
import { Toaster } from "@/components/ui/toaster";
import { PublicServerDialog } from "@/features/sync/PublicServerDialog";
import { App } from "./App";

/**
 * Everything around `App`: query cache, tooltips, hash router, toasts and the public-server dialog. The
 * application fills the window above the toast band, which takes room only while toasts show; a screen
 * taller than that room scrolls rather than reaching under the band.
 */
export function Root() {
  const [queryClient] = useState(createQueryClient);
  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider delayDuration={200}>
        <div className="flex h-full flex-col">
          <div ref={keepEndInView} className="min-h-0 flex-1 overflow-y-auto">
            <HashRouter>
              <App />
            </HashRouter>
          </div>
          <Toaster />
        </div>
        <PublicServerDialog />
      </TooltipProvider>
    </QueryClientProvider>
  );
}
