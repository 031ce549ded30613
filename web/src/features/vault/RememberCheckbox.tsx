import type { ReactNode } from "react";
import { Checkbox } from "@/components/ui/checkbox";
import { Label } from "@/components/ui/label";
import { toast } from "@/components/ui/toast-store";

/**
 * Says, once the vault is open, that the passphrase could not be remembered and why (`reason`, the back end's
 * text); it stays until closed, as the screen that asked has gone.
 */
export function sayNotRemembered(reason: string) {
  toast({
    title: "Passphrase not remembered",
    description: `Your passphrase could not be remembered on this computer (${reason}). Pelto is unlocked; it will ask for the passphrase at the next start.`,
    duration: Infinity,
  });
}

/** The "Remember on this computer" choice of the set-up and unlock screens. */
export function RememberCheckbox({
  id,
  checked,
  disabled,
  onChange,
  children,
}: {
  id: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
  children: ReactNode;
}) {
  return (
    <div className="flex items-start gap-2">
      <Checkbox
        id={id}
        className="mt-0.5"
        checked={checked}
        disabled={disabled}
        onCheckedChange={(value) => onChange(value === true)}
      />
      <Label htmlFor={id} className="text-xs font-normal leading-snug text-muted-foreground">
        {children}
      </Label>
    </div>
  );
}
