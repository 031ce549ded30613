import { useCallback, useLayoutEffect, useRef } from "react";
import { useLocation } from "react-router-dom";
import { useAutoCheck } from "@/features/sync/useAutoCheck";
import { AppRoutes } from "@/app/routes";
import { keepEndInView } from "@/lib/keepEndInView";
import { AddWalletDialog } from "@/features/wallets/AddWalletDialog";
import { BottomNav } from "./BottomNav";
import { CommandPalette } from "./CommandPalette";
import { Header } from "./Header";
import { Sidebar } from "./Sidebar";

/** The unlocked application: navigation, header and the current page. */
export function AppShell() {
  useAutoCheck();
  const main = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  // The main area scrolls on its own and outlives the pages, so each new page starts at its top.
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [pathname]);
  const mainRef = useCallback((element: HTMLElement | null) => {
    main.current = element;
    return keepEndInView(element);
  }, []);
  return (
    <div className="flex h-full w-full">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main ref={mainRef} className="flex-1 overflow-y-auto">
          <div className="mx-auto flex w-full max-w-[1200px] flex-col gap-6 p-4 md:p-8">
            <AppRoutes />
          </div>
        </main>
        <BottomNav />
      </div>
      <CommandPalette />
      <AddWalletDialog />
    </div>
  );
}
