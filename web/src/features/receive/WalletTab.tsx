import { useEffect, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Plus, RefreshCw, Wallet as WalletIcon } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { EmptyState } from "@/components/EmptyState";
import { ErrorLine } from "@/components/ErrorLine";
import { SecretWarned } from "@/components/SecretWarning";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Spinner } from "@/components/ui/spinner";
import { toast } from "@/components/ui/toast-store";
import { syncWallet, useWalletSyncing } from "@/features/sync/api";
import { type Wallet } from "@/features/wallets/api";
import { useRevealWhenShown } from "@/hooks/useRevealWhenShown";
import { useSecretFields } from "@/hooks/useSecretFields";
import { useWallets } from "@/hooks/useWallets";
import { errorText } from "@/host/bridge";
import { numberField, SATS } from "@/lib/numbers";
import { invalidateAll } from "@/lib/queryClient";
import { parsePublicServerError } from "@/stores/publicServer";
import { AddressCard } from "./AddressCard";
import { HandedOutCard } from "./HandedOutCard";
import { newReceiveAddress, receiveOverview, setReceiveChecked, type ReceiveAddress } from "./api";
import { overLimit } from "@/lib/textLimit";
import { LABEL_LIMIT } from "./kit";

const DERIVING_SOURCES = ["descriptor", "xpub", "ypub", "zpub", "multisig_descriptor"];

/** Whether a wallet has public keys to derive addresses from (the back end also wants it synced once). */
export function canDeriveAddresses(w: Wallet): boolean {
  return !w.archived && DERIVING_SOURCES.includes(w.source_type) && !!w.descriptor;
}

// Made here rather than in the tab: a query keeps its function while its answer is cached, and a function made
// in the tab would keep with it all the tab held when last drawn (a label refused as a secret among it).
const overviewOf = ({ queryKey }: { queryKey: readonly unknown[] }) => receiveOverview(queryKey[1] as string);

/** The "From a wallet" tab: fresh addresses worked out from a wallet's public keys. */
export function WalletTab() {
  const queryClient = useQueryClient();
  const wallets = useWallets();
  const eligible = (wallets.data ?? []).filter(canDeriveAddresses);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [label, setLabel] = useState("");
  const labelSecret = useSecretFields({ label }).secret;
  // A secret is called what it is before the label is said to be too long, as the back end answers.
  const labelTooLong = labelSecret === null ? overLimit(label, LABEL_LIMIT) : null;
  const [amountText, setAmountText] = useState("");
  const walletId = eligible.some((w) => w.id === chosenId) ? chosenId : (eligible[0]?.id ?? null);

  const overview = useQuery({
    queryKey: [QK.receive, walletId],
    queryFn: overviewOf,
    enabled: walletId != null,
  });
  const data = overview.data;
  const addresses = data?.addresses ?? [];
  const shown = addresses.find((a) => a.id === selectedId) ?? addresses[0];
  // The address just made or picked from the list comes into view with its card once the card shows it.
  const addressCard = useRevealWhenShown<HTMLDivElement>(shown?.id);

  // Empty, the address goes without an amount.
  const amountField = numberField(amountText, setAmountText, SATS, null);
  const amount = amountField.value;

  const refresh = () => {
    void queryClient.invalidateQueries({ queryKey: [QK.receive, walletId] });
    void queryClient.invalidateQueries({ queryKey: [QK.alerts] });
  };
  const create = useMutation({
    mutationFn: () => newReceiveAddress(walletId!, label.trim() || null, amount),
    onSuccess: (a) => {
      setSelectedId(a.id);
      addressCard.reveal(a.id);
      setLabel("");
      setAmountText("");
      refresh();
    },
    onError: (e) => toast({ title: "No new address", description: errorText(e), variant: "destructive" }),
  });
  const check = useMutation({
    mutationFn: ({ address, checked }: { address: ReceiveAddress; checked: boolean }) =>
      setReceiveChecked(address.id, checked),
    onSuccess: refresh,
    onError: (e) => toast({ title: "Couldn't save", description: errorText(e), variant: "destructive" }),
  });
  // Running here or started on another page: either way the chosen wallet's Sync shows it until it ends,
  // and what the sync found then shows here too (this also refreshes after a sync started here).
  const syncing = useWalletSyncing(walletId);
  const wasSyncing = useRef(syncing);
  useEffect(() => {
    if (wasSyncing.current && !syncing) refresh();
    wasSyncing.current = syncing;
  });
  const sync = useMutation({
    // What a sync started here found shows on the page itself; only a failure is toasted.
    mutationFn: (id: string) =>
      syncWallet(id, {
        from: "receive",
        synced: () => undefined,
        failed: (e) => {
          if (parsePublicServerError(e, () => sync.mutate(id))) return;
          toast({ title: "Sync failed", description: errorText(e), variant: "destructive" });
        },
      }),
    onSuccess: () => invalidateAll(queryClient, [QK.portfolioSummary, QK.wallets]),
  });

  if (wallets.isSuccess && eligible.length === 0) {
    return (
      <Card>
        <EmptyState
          icon={<WalletIcon />}
          title="No wallet to derive addresses from"
          description="Receive needs a wallet added from a descriptor or an xpub. For addresses copied from another wallet app, use Saved addresses."
        />
      </Card>
    );
  }

  const fixedTaken = data?.fixed === true && addresses.length > 0;
  const newDisabled =
    !data?.can_receive || amountField.refused || labelSecret !== null || labelTooLong !== null || create.isPending || fixedTaken;

  return (
    // Side by side from the smallest window up, the shown address on the right of the other two, so a new
    // address's QR code shows beside the button that made it; stacked only in narrower frames. A tall address
    // card lengthens the second row only, so the handed-out list stays right under the form.
    <div className="grid items-start gap-4 lg:grid-cols-2 lg:grid-rows-[auto_1fr]">
      <Card className="min-w-0">
        <CardHeader>
          <CardTitle>New address</CardTitle>
          <CardDescription>
            The next fresh address of the wallet, worked out from its public keys. Your hardware wallet can stay in the
            drawer.
          </CardDescription>
        </CardHeader>
        <CardContent className="space-y-4">
          <div className="space-y-1.5">
            <Label htmlFor="receive-wallet">Wallet</Label>
            <Select
              value={walletId ?? undefined}
              onValueChange={(id) => {
                setChosenId(id);
                setSelectedId(null);
              }}
            >
              <SelectTrigger id="receive-wallet" aria-label="Wallet">
                <SelectValue placeholder="Choose a wallet" />
              </SelectTrigger>
              <SelectContent>
                {eligible.map((w) => (
                  <SelectItem key={w.id} value={w.id}>
                    {w.name}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="receive-label">Label (optional)</Label>
            <SecretWarned kind={labelSecret}>
              <Input
                id="receive-label"
                placeholder="from Kraken, November"
                aria-invalid={labelTooLong !== null || undefined}
                aria-describedby={labelTooLong ? "receive-label-too-long" : undefined}
                value={label}
                onChange={(e) => setLabel(e.target.value)}
              />
            </SecretWarned>
            <ErrorLine id="receive-label-too-long" reserved message={labelTooLong} />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="receive-amount">Amount in sats (optional)</Label>
            <NumberInput id="receive-amount" placeholder="250,000" field={amountField} />
            <NumberLine id="receive-amount" field={amountField} />
          </div>

          {data && !data.synced ? (
            <div className="space-y-3 rounded-md border bg-secondary/40 p-3 text-sm">
              <p>
                Sync this wallet once first, so Pelto knows which addresses already have coins and never hands one out
                twice.
              </p>
              <Button type="button" disabled={syncing} onClick={() => sync.mutate(walletId!)}>
                {syncing ? <Spinner /> : <RefreshCw />}
                Sync now
              </Button>
            </div>
          ) : (
            <div className="flex flex-wrap gap-2">
              <Button type="button" disabled={newDisabled} onClick={() => create.mutate()}>
                {create.isPending ? <Spinner /> : <Plus />}
                {data?.fixed ? "Show its address" : "New address"}
              </Button>
              <Button
                type="button"
                variant="outline"
                disabled={walletId == null || syncing}
                onClick={() => sync.mutate(walletId!)}
              >
                {syncing ? <Spinner /> : <RefreshCw />}
                Sync
              </Button>
            </div>
          )}

          {data && !data.can_receive && data.reason && <p className="text-sm text-muted-foreground">{data.reason}</p>}
          {data?.fixed && (
            <p className="text-sm text-muted-foreground">
              This descriptor has no /* range, so it is one fixed address and Pelto can't make new ones from it.
              {addresses.length > 0 && " It's shown here."} Paying the same address more than once links those
              payments together. For a new address each time, add the wallet's xpub or a descriptor ending in /*.
            </p>
          )}
          {data?.can_receive && !data.fixed && (
            <p className="text-xs text-muted-foreground">
              {data.unused_given_out} of {data.gap_limit} unused addresses handed out. Pelto only knows the addresses it
              handed out and the ones used on chain: if you showed one in another wallet app and it hasn't been used
              yet, Pelto may show it again.
            </p>
          )}
        </CardContent>
      </Card>

      <div ref={addressCard.ref} className="min-w-0 scroll-mt-4 lg:col-start-2 lg:row-span-2 lg:row-start-1">
        <AddressCard
          overview={data}
          loading={overview.isLoading}
          shown={shown}
          onChecked={(address, checked) => check.mutate({ address, checked })}
        />
      </div>
      {addresses.length > 0 && (
        <div className="min-w-0 lg:col-start-1">
          <HandedOutCard
            addresses={addresses}
            shownId={shown?.id}
            onSelect={(id) => {
              setSelectedId(id);
              addressCard.reveal(id);
            }}
          />
        </div>
      )}
    </div>
  );
}
