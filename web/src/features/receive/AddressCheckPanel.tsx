import { Fragment, useState, type ReactNode } from "react";
import { ShieldAlert, ShieldCheck } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { cn } from "@/lib/utils";
import { usePrefsStore } from "@/stores/prefs";
import { CopyButton } from "@/components/CopyButton";
import { PaymentQr } from "./PaymentQr";
import { addressGroups, buildPaymentLink, needsDeviceCheck } from "./kit";

/**
 * The address in monospace groups of four, every second group muted. The user compares it with the device
 * group by group, so a line breaks only between groups, never inside one.
 */
export function AddressGroups({ address }: { address: string }) {
  return (
    <p data-testid="address-groups" className="font-mono text-sm leading-relaxed">
      <span className="sr-only">{address}</span>
      {addressGroups(address).map((group, i) => (
        <Fragment key={i}>
          {i > 0 && " "}
          <span aria-hidden className={cn("inline-block whitespace-nowrap", i % 2 === 1 && "text-muted-foreground")}>
            {group}
          </span>
        </Fragment>
      ))}
    </p>
  );
}

/** Whether the address was compared on the device, and when. */
export function CheckedBadge({ checkedAt, where }: { checkedAt: string | null; where: string }) {
  if (checkedAt) {
    return (
      <Badge variant="success" className="gap-1">
        <ShieldCheck className="h-3.5 w-3.5" />
        Checked {where} · {new Date(checkedAt).toLocaleDateString()}
      </Badge>
    );
  }
  return (
    <Badge variant="warning" className="gap-1">
      <ShieldAlert className="h-3.5 w-3.5" />
      Not checked {where}
    </Badge>
  );
}

export interface AddressCheckPanelProps {
  address: string;
  amountSats: number | null;
  label: string | null;
  checkedAt: string | null;
  /** Where the address is compared, as in "on device". */
  where: string;
  /** How to show the address on the signing device. */
  howToCheck: ReactNode;
  onChecked: (checked: boolean) => void;
  footer?: ReactNode;
}

/**
 * An address with its payment link and QR code. Above the user's threshold (or always, with a threshold
 * of 0) it first asks for the address to be compared on the signing device, and shows the QR code and the
 * copy buttons only once it matches or the user chooses to go on without checking.
 */
export function AddressCheckPanel(props: AddressCheckPanelProps) {
  const { address, amountSats, label, checkedAt, where } = props;
  const fmt = useFormatAmount();
  const threshold = usePrefsStore((s) => s.receiveCheckSats);
  const [shownUnchecked, setShownUnchecked] = useState<string | null>(null);
  const link = buildPaymentLink(address, amountSats, label);
  const mustCheck = needsDeviceCheck(amountSats, threshold, checkedAt != null) && shownUnchecked !== address;

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <CheckedBadge checkedAt={checkedAt} where={where} />
        {amountSats != null && <Badge variant="outline">{fmt(amountSats)}</Badge>}
        {label && <Badge variant="muted">{label}</Badge>}
      </div>

      {mustCheck ? (
        <div role="alert" className="space-y-3 rounded-md border border-warning/40 bg-warning/10 p-4">
          <p className="font-medium">
            {threshold === 0
              ? "Check every address before you use it."
              : `This is ${fmt(amountSats ?? 0)}: check the address ${where} first.`}
          </p>
          <p className="text-sm text-muted-foreground">
            If this computer or the vault were tampered with, the address on screen could belong to someone else. Your
            device can't be fooled that way.
          </p>
          <div className="rounded-md border bg-background p-3">
            <AddressGroups address={address} />
          </div>
          <div className="text-sm">{props.howToCheck}</div>
          <div className="flex flex-wrap gap-2">
            <Button type="button" onClick={() => props.onChecked(true)}>
              <ShieldCheck />
              It matches: mark as checked
            </Button>
            <Button type="button" variant="ghost" onClick={() => setShownUnchecked(address)}>
              Show without checking
            </Button>
          </div>
        </div>
      ) : (
        <>
          {/* The address beside the QR code where the card is wide enough, else below it. */}
          <div className="flex flex-wrap items-start gap-4">
            <PaymentQr text={link} />
            <div className="min-w-[13rem] flex-1 space-y-3">
              <AddressGroups address={address} />
              <div className="flex flex-wrap gap-2">
                <CopyButton text={address} what="Address" />
                <CopyButton text={link} what="Payment link" label="Copy link" />
              </div>
            </div>
          </div>
          {!checkedAt && amountSats == null && threshold > 0 && (
            <p className="text-xs text-muted-foreground">
              Expecting {fmt(threshold)} or more? Check this address {where} first.
            </p>
          )}
          <div className="flex flex-wrap items-center gap-2">
            {checkedAt ? (
              <Button type="button" variant="ghost" size="sm" onClick={() => props.onChecked(false)}>
                Mark as not checked
              </Button>
            ) : (
              <Button type="button" variant="outline" size="sm" onClick={() => props.onChecked(true)}>
                <ShieldCheck />
                I checked it {where}
              </Button>
            )}
          </div>
          {props.footer}
        </>
      )}
    </div>
  );
}
