import { useEffect, useLayoutEffect, useRef } from "react";
import { useLocation } from "react-router-dom";
import { useAutoCheck } from "@/features/sync/useAutoCheck";
import { AppRoutes } from "@/app/routes";
import { AddWalletDialog } from "@/features/wallets/AddWalletDialog";
import { focusedElement, focusPageStartSoon, keepFocusOnThePage } from "@/lib/focus";
import { scrollMainFromNavigation } from "@/lib/scrollKeys";
import { BottomNav } from "./BottomNav";
import { CommandPalette } from "./CommandPalette";
import { Header } from "./Header";
import { NAV_ITEMS } from "./nav";
import { Sidebar } from "./Sidebar";

/** The unlocked application: navigation, header and the current page. */
export function AppShell() {
  useAutoCheck();
  useEffect(keepFocusOnThePage, []);
  // The shell comes in place of the set-up or unlock screen, and the focus went with the control pressed
  // there: the keyboard starts at the page's heading, as after "Go to", not at the top of the window.
  useEffect(() => {
    if (!focusedElement()) focusPageStartSoon();
  }, []);
  useEffect(() => {
    document.addEventListener("keydown", scrollMainFromNavigation);
    return () => document.removeEventListener("keydown", scrollMainFromNavigation);
  }, []);
  const main = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  const page = NAV_ITEMS.find((item) => item.route === pathname)?.label;
  // The main area scrolls on its own and outlives the pages, so each new page starts at its top.
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [pathname]);
  return (
    <div className="flex h-full w-full">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        {/* A stop of the Tab key of its own, named for the page: a page with no control low down (Privacy)
            is still scrolled by keyboard alone, as the engines scroll the focused box. */}
        <main
          ref={main}
          tabIndex={0}
          aria-label={`${page ?? "Current"} page`}
          className="flex-1 overflow-y-auto focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
        >
          {/* The end keeps a toast's room, so a toast never covers the last controls. */}
          <div className="mx-auto flex w-full max-w-[1200px] flex-col gap-6 p-4 pb-(--toast-room) md:p-8 md:pb-(--toast-room)">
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
