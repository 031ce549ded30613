import { useEffect, useState } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import { keepTabbedFieldsInView } from "@/lib/focusRing";
import { createQueryClient } from "@/lib/queryClient";
import { TooltipProvider } from "@/components/ui/tooltip";
import { Toaster } from "@/components/ui/toaster";
import { PublicServerDialog } from "@/features/sync/PublicServerDialog";
import { App } from "./App";

/**
 * Everything around `App`: query cache, tooltips, hash router, toasts and the public-server dialog. The
 * application fills the window; a screen taller than it scrolls, the toasts float over it.
 */
export function Root() {
  const [queryClient] = useState(createQueryClient);
  useEffect(keepTabbedFieldsInView, []);
  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider delayDuration={200}>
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
