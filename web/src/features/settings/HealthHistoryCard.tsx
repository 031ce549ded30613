import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "@/host/bridge";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { toast } from "@/components/ui/toast-store";
import { getPreference, setPreference } from "./api";
import { Help, SettingsCard } from "./SettingsCard";
import { SETTINGS_KEYS } from "./settingsKeys";

/** Whether a health snapshot is saved once a day. */
export function HealthHistoryCard() {
  const queryClient = useQueryClient();
  const daily = useQuery({
    queryKey: SETTINGS_KEYS.dailySnapshot,
    queryFn: () => getPreference("health_snapshot_daily"),
  });
  const change = useMutation({
    mutationFn: (on: boolean) => setPreference("health_snapshot_daily", on ? "true" : "false"),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: SETTINGS_KEYS.dailySnapshot }),
    onError: (e) => toast({ title: "Couldn't change the setting", description: errorText(e), variant: "destructive" }),
  });
  return (
    <SettingsCard
      title="Health history"
      description="The Health score page charts saved snapshots. You can always save one there yourself."
    >
      <div className="flex items-center gap-3">
        <Switch
          id="daily-snapshot"
          checked={daily.data === "true"}
          disabled={change.isPending}
          onCheckedChange={(on) => change.mutate(on)}
        />
        <Label htmlFor="daily-snapshot">Save one snapshot a day</Label>
      </div>
      <Help>
        Off by default. When on, Pelto saves one snapshot the first time you unlock it each day, unless one was already
        saved that day. Nothing runs while the vault is locked. Snapshots stay in your local database; this adds no
        network use beyond the node check the score already makes.
      </Help>
    </SettingsCard>
  );
}
