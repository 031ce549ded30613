import { Heart, ShieldAlert } from "lucide-react";
import { Button } from "@/components/ui/button";
import { toast } from "@/components/ui/toast-store";
import { openProjectLink } from "./api";
import type { ProjectLink } from "./commands";
import { Help, SettingsCard } from "./SettingsCard";
import { PROJECT_PAGES } from "./settingsText";

/** The licence, the project links and supporting development. */
export function AboutCard() {
  const open = async (which: ProjectLink) => {
    try {
      await openProjectLink(which);
    } catch {
      toast({ title: "Open this in your browser", description: PROJECT_PAGES[which] });
    }
  };
  return (
    <SettingsCard
      title="About Pelto"
      description="A private, local, watch-only view of your bitcoin. Free and open-source software under the MIT License."
    >
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" onClick={() => void open("source")}>
          View source
        </Button>
        <Button variant="outline" onClick={() => void open("security")}>
          <ShieldAlert aria-hidden />
          Report a security issue
        </Button>
      </div>
      <div className="space-y-2 border-t pt-4">
        <p className="text-sm font-medium">Support development</p>
        <Help>
          If Pelto is useful to you, you can support its development with a one-time payment of any amount over Lightning
          or on-chain. It's optional and unlocks nothing, because nothing is locked. No account, no email.
        </Help>
        <Button variant="outline" onClick={() => void open("support")}>
          <Heart aria-hidden />
          Support Pelto
        </Button>
      </div>
    </SettingsCard>
  );
}
