import { NavLink } from "react-router-dom";
import { cn } from "@/lib/utils";
import { Logo } from "@/components/Logo";
import { NAV_ITEMS, NAV_SECTIONS, type NavItem } from "./nav";

function SidebarLink({ item }: { item: NavItem }) {
  const Icon = item.icon;
  return (
    <NavLink
      to={item.route}
      end={item.route === "/"}
      className={({ isActive }) =>
        cn(
          "flex items-center gap-3 rounded-md px-3 py-2 text-sm transition-colors",
          isActive ? "bg-accent font-medium text-foreground" : "text-muted-foreground hover:bg-accent/60 hover:text-foreground",
        )
      }
    >
      <Icon className="h-4 w-4" aria-hidden />
      {item.label}
    </NavLink>
  );
}

/** The navigation column, shown from 768 pixels up. */
export function Sidebar() {
  const foot = NAV_ITEMS.filter((i) => i.section === "foot");
  return (
    <aside className="hidden w-60 shrink-0 flex-col border-r bg-card md:flex">
      <div className="flex h-14 items-center gap-2 border-b px-4" data-drag-region>
        <Logo />
        <span className="text-base font-semibold">Pelto</span>
      </div>
      <nav aria-label="Main" className="flex flex-1 flex-col overflow-y-auto p-3">
        {NAV_SECTIONS.map((section) => (
          <div key={section} className="mb-4">
            <h2 className="px-3 pb-1 text-xs font-medium uppercase tracking-wide text-muted-foreground">{section}</h2>
            <div className="flex flex-col gap-0.5">
              {NAV_ITEMS.filter((i) => i.section === section).map((item) => (
                <SidebarLink key={item.route} item={item} />
              ))}
            </div>
          </div>
        ))}
        <div className="mt-auto border-t pt-3">
          {foot.map((item) => (
            <SidebarLink key={item.route} item={item} />
          ))}
        </div>
      </nav>
    </aside>
  );
}
