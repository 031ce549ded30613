import { useState } from "react";
import { NavLink, useNavigate } from "react-router-dom";
import { Ellipsis } from "lucide-react";
import { usePrefsStore } from "@/stores/prefs";
import { cn } from "@/lib/utils";
import { Dialog, DialogBody, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { NAV_ITEMS, navItem } from "./nav";

/** The phone tab bar: four chosen screens and "More". Hidden from 768 pixels up. */
export function BottomNav() {
  const tabs = usePrefsStore((s) => s.phoneTabs);
  const navigate = useNavigate();
  const [moreOpen, setMoreOpen] = useState(false);
  const others = NAV_ITEMS.filter((item) => !tabs.includes(item.route));
  const tabClass = "flex flex-1 flex-col items-center gap-1 py-2 text-[11px]";

  return (
    <nav aria-label="Tabs" className="flex shrink-0 border-t bg-card md:hidden">
      {tabs.map((route) => {
        const item = navItem(route);
        const Icon = item.icon;
        return (
          <NavLink
            key={route}
            to={route}
            end={route === "/"}
            className={({ isActive }) => cn(tabClass, isActive ? "text-foreground" : "text-muted-foreground")}
          >
            <Icon className="h-5 w-5" aria-hidden />
            {item.label}
          </NavLink>
        );
      })}
      <button type="button" className={cn(tabClass, "text-muted-foreground")} onClick={() => setMoreOpen(true)}>
        <Ellipsis className="h-5 w-5" aria-hidden />
        More
      </button>
      <Dialog open={moreOpen} onOpenChange={setMoreOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>More</DialogTitle>
          </DialogHeader>
          <DialogBody>
            <div className="grid gap-1">
              {others.map((item) => {
                const Icon = item.icon;
                return (
                  <button
                    key={item.route}
                    type="button"
                    className="flex items-center gap-3 rounded-md px-3 py-2 text-left text-sm hover:bg-accent"
                    onClick={() => {
                      setMoreOpen(false);
                      navigate(item.route);
                    }}
                  >
                    <Icon className="h-4 w-4" aria-hidden />
                    {item.label}
                  </button>
                );
              })}
            </div>
          </DialogBody>
        </DialogContent>
      </Dialog>
    </nav>
  );
}
