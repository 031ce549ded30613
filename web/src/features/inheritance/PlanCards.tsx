// The plan around the wallets: the heir checklist, the review reminder, recovery contacts and drills.
import { useEffect, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, CalendarClock, CheckCircle2, KeyRound, ListChecks, Plus, UserRound } from "lucide-react";
import { DateInput, useDateField } from "@/components/DateInput";
import { ErrorLine } from "@/components/ErrorLine";
import { SecretWarned } from "@/components/SecretWarning";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { toast } from "@/components/ui/toast-store";
import { errorText } from "@/host/bridge";
import { useSecretFields } from "@/hooks/useSecretFields";
import { classifyNote } from "@/lib/secretScreen";
import { deviceWord, usePlatform } from "@/lib/platform";
import { cn } from "@/lib/utils";
import {
  getInheritancePacket,
  getReviewReminder,
  INHERITANCE_KEYS,
  markRecoveryTested,
  saveReviewReminder,
  type InheritanceConfig,
} from "./api";

export function HeirChecklistCard() {
  const packet = useQuery({ queryKey: INHERITANCE_KEYS.packet(false), queryFn: () => getInheritancePacket(false) });
  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <ListChecks className="h-5 w-5" aria-hidden /> Heir checklist
        </CardTitle>
        <CardDescription>What someone needs to do to watch and plan spends from these wallets.</CardDescription>
      </CardHeader>
      <CardContent>
        <ol className="list-decimal space-y-2 pl-5 text-sm">
          {packet.data?.checklist.map((line, i) => <li key={i}>{line}</li>)}
        </ol>
      </CardContent>
    </Card>
  );
}

export function ReviewReminderCard() {
  const queryClient = useQueryClient();
  const platform = usePlatform();
  const reminder = useQuery({ queryKey: INHERITANCE_KEYS.reminder, queryFn: getReviewReminder });
  const date = useDateField("");
  const setDate = date.setValue;
  const [note, setNote] = useState("");
  const { secret } = useSecretFields({ note }, classifyNote);
  useEffect(() => {
    if (!reminder.data) return;
    setDate(reminder.data.review_by ?? "");
    setNote(reminder.data.note ?? "");
  }, [reminder.data, reminder.dataUpdatedAt]);
  const save = useMutation({
    mutationFn: (sent: { reviewBy: string | null; note: string | null }) => saveReviewReminder(sent.reviewBy, sent.note),
    onSuccess: (_, sent) => {
      void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.reminder });
      toast({ title: sent.reviewBy ? "Reminder saved" : "Reminder cleared", variant: "success" });
    },
    onError: (error) => toast({ title: "Couldn't save reminder", description: errorText(error), variant: "destructive" }),
  });
  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <CalendarClock className="h-5 w-5" aria-hidden /> Review reminder
        </CardTitle>
        <CardDescription>
          A date and note kept on this {deviceWord(platform, "machine")} only. Nothing is sent anywhere.
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        {reminder.data?.overdue ? (
          <p className="flex items-center gap-1.5 text-sm text-warning" data-testid="review-overdue">
            <AlertTriangle className="h-4 w-4" aria-hidden /> Review was due {reminder.data.review_by}.
          </p>
        ) : null}
        <ErrorLine className="text-xs" message={reminder.isError ? errorText(reminder.error) : null} />
        <div className="space-y-1.5">
          <Label htmlFor="review-by">Review this packet by</Label>
          <DateInput id="review-by" {...date.field} />
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="review-note">Note (encrypted)</Label>
          <SecretWarned kind={secret}>
            <Input
              id="review-note"
              value={note}
              onChange={(e) => setNote(e.target.value)}
              placeholder="e.g. re-check descriptors after adding a device"
            />
          </SecretWarned>
        </div>
        <Button
          size="sm"
          disabled={save.isPending || secret !== null}
          // A date typed in part would go as no date and clear the reminder's date.
          onClick={() => date.whole() && save.mutate({ reviewBy: date.value || null, note: note || null })}
        >
          Save reminder
        </Button>
      </CardContent>
    </Card>
  );
}

export function RecoveryContactsCard({ config, onAdd }: { config: InheritanceConfig | undefined; onAdd: () => void }) {
  const contacts = config?.contacts ?? [];
  return (
    <Card>
      <CardHeader className="flex flex-row items-start justify-between gap-4 space-y-0">
        <div className="space-y-1.5">
          <CardTitle>Recovery contacts</CardTitle>
          <CardDescription>People who can help execute your recovery plan.</CardDescription>
        </div>
        <Button size="sm" variant="outline" onClick={onAdd}>
          <Plus aria-hidden /> Add
        </Button>
      </CardHeader>
      <CardContent className="space-y-2">
        {contacts.length === 0 ? (
          <p className="text-sm text-muted-foreground">No contacts added yet.</p>
        ) : (
          contacts.map((c) => (
            <div key={c.id} className="flex items-center justify-between gap-3 rounded-md border p-3" data-testid="contact">
              <div className="flex items-center gap-3">
                <UserRound className="h-4 w-4 text-muted-foreground" aria-hidden />
                <div>
                  <p className="text-sm font-medium">{c.name}</p>
                  <p className="text-xs text-muted-foreground">{c.relationship || "—"}</p>
                </div>
              </div>
              {c.has_key_share ? (
                <Badge variant="outline" className="gap-1">
                  <KeyRound className="h-3 w-3" aria-hidden /> holds key share
                </Badge>
              ) : null}
            </div>
          ))
        )}
      </CardContent>
    </Card>
  );
}

export function RecoveryTestingCard({ config }: { config: InheritanceConfig | undefined }) {
  const queryClient = useQueryClient();
  const mark = useMutation({
    mutationFn: (passed: boolean) => markRecoveryTested(null, passed),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: INHERITANCE_KEYS.config }),
    onError: (error) =>
      toast({ title: "Couldn't update drill status", description: errorText(error), variant: "destructive" }),
  });
  const lines: [string, boolean][] = [
    ["At least one recovery contact designated", (config?.contacts.length ?? 0) > 0],
    ["Written recovery instructions saved", config?.has_instructions ?? false],
    ["Full recovery drill completed successfully", config?.test_status === "tested_pass"],
  ];
  return (
    <Card>
      <CardHeader>
        <CardTitle>Recovery testing</CardTitle>
        <CardDescription data-testid="drill-status">
          Status: {config ? config.test_status.replace("_", " ") : "—"}
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        <ul className="space-y-2 text-sm">
          {lines.map(([text, met]) => (
            <li
              key={text}
              className={cn("flex items-center gap-2", met ? "text-success" : "text-muted-foreground")}
              data-met={met}
            >
              <CheckCircle2 className="h-4 w-4 shrink-0" aria-hidden /> {text}
            </li>
          ))}
        </ul>
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="outline" disabled={mark.isPending} onClick={() => mark.mutate(true)}>
            Mark drill passed
          </Button>
          <Button size="sm" variant="ghost" disabled={mark.isPending} onClick={() => mark.mutate(false)}>
            Mark drill failed
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
