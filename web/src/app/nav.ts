import {
  Coins,
  EyeOff,
  HeartPulse,
  LayoutDashboard,
  Network,
  QrCode,
  Send,
  Server,
  Settings,
  ShieldCheck,
  Sun,
  Users,
  type LucideIcon,
} from "lucide-react";

export type NavSection = "Overview" | "Protect" | "Operate" | "foot";

export interface NavItem {
  label: string;
  route: string;
  icon: LucideIcon;
  section: NavSection;
}

/** The twelve screens, in navigation order; the palette's "Go to" entries use the same list. */
export const NAV_ITEMS: readonly NavItem[] = [
  { section: "Overview", label: "Today", route: "/", icon: Sun },
  { section: "Overview", label: "Portfolio", route: "/portfolio", icon: LayoutDashboard },
  { section: "Overview", label: "Health", route: "/health", icon: HeartPulse },
  { section: "Protect", label: "Security", route: "/security", icon: ShieldCheck },
  { section: "Protect", label: "Privacy", route: "/privacy", icon: EyeOff },
  { section: "Protect", label: "Inheritance", route: "/inheritance", icon: Users },
  { section: "Operate", label: "Receive", route: "/receive", icon: QrCode },
  { section: "Operate", label: "Coins", route: "/utxos", icon: Coins },
  { section: "Operate", label: "Spend", route: "/spend", icon: Send },
  { section: "Operate", label: "Map", route: "/asset-map", icon: Network },
  { section: "Operate", label: "Node", route: "/node", icon: Server },
  { section: "foot", label: "Settings", route: "/settings", icon: Settings },
];

export const NAV_SECTIONS: readonly Exclude<NavSection, "foot">[] = ["Overview", "Protect", "Operate"];

/** The navigation item of a route; a route outside the table is a programming error. */
export function navItem(route: string): NavItem {
  const item = NAV_ITEMS.find((i) => i.route === route);
  if (!item) throw new Error(`unknown screen ${route}`);
  return item;
}
