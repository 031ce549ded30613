import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Spinner } from "@/components/ui/spinner";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { timeAgo } from "@/lib/format";
import { AddressCheckPanel } from "./AddressCheckPanel";
import type { ReceiveAddress, ReceiveOverview } from "./api";

/** How to show a wallet's receive address on the common signing devices. */
export function DeviceCheckSteps({ address }: { address: ReceiveAddress }) {
  return (
    <ul className="list-disc space-y-1 pl-5">
      <li>
        Show receive address <b>#{address.index}</b> ({address.path}) on the device: Trezor Suite, the BitBox app and Jade
        (through Sparrow or the Blockstream app) display it on the device's own screen. In Sparrow, open the address and
        choose Display address.
      </li>
      <li>Compare every character, not just the start and the end.</li>
    </ul>
  );
}

/** The shown address with its device check, payment link and QR code, and what identifies its wallet. */
export function AddressCard({
  overview,
  loading,
  shown,
  onChecked,
}: {
  overview: ReceiveOverview | undefined;
  loading: boolean;
  shown: ReceiveAddress | undefined;
  onChecked: (address: ReceiveAddress, checked: boolean) => void;
}) {
  const fmt = useFormatAmount();
  const fingerprints = overview?.fingerprints ?? [];
  return (
    <Card>
      <CardHeader>
        <CardTitle>{shown ? `Address #${shown.index}` : "Address"}</CardTitle>
        <CardDescription>
          {shown && overview
            ? `${overview.wallet_name} · handed out ${timeAgo(shown.created_at)}`
            : "Make a new address to see its QR code here."}
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-4">
        {loading && <Spinner label="Loading addresses" />}
        {shown && overview && (
          <>
            {shown.used && (
              <p className="rounded-md bg-success/10 p-3 text-sm text-success">
                This address has received {shown.received_sats > 0 ? fmt(shown.received_sats) : "coins"}. Use a new one
                for the next payment.
              </p>
            )}
            <AddressCheckPanel
              address={shown.address}
              amountSats={shown.amount_sats}
              label={shown.label}
              checkedAt={shown.device_checked_at}
              where="on device"
              howToCheck={<DeviceCheckSteps address={shown} />}
              onChecked={(checked) => onChecked(shown, checked)}
            />
            <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
              <dt className="text-muted-foreground">Path</dt>
              <dd className="font-mono">{shown.path}</dd>
              <dt className="text-muted-foreground">Fingerprint{fingerprints.length > 1 ? "s" : ""}</dt>
              <dd className="font-mono">{fingerprints.length ? fingerprints.join(", ") : "unknown"}</dd>
              <dt className="text-muted-foreground">Descriptor checksum</dt>
              <dd className="font-mono">{overview.checksum ?? "unknown"}</dd>
            </dl>
          </>
        )}
      </CardContent>
    </Card>
  );
}
