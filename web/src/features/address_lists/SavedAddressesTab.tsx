import { useState, type FormEvent } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, ClipboardList, ListPlus, Plus, RefreshCw, Trash2 } from "lucide-react";
import { QK } from "@/api/queryKeys";
import { EmptyState } from "@/components/EmptyState";
import { ErrorLine } from "@/components/ErrorLine";
import { SecretWarned } from "@/components/SecretWarning";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { NumberInput, NumberLine } from "@/components/NumberInput";
import { Spinner } from "@/components/ui/spinner";
import { toast } from "@/components/ui/toast-store";
import { AddressCheckPanel } from "@/features/receive/AddressCheckPanel";
import { errorText } from "@/host/bridge";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { useInlineQuestion } from "@/hooks/useInlineQuestion";
import { useRevealWhenShown } from "@/hooks/useRevealWhenShown";
import { useSecretFields } from "@/hooks/useSecretFields";
import { timeAgo } from "@/lib/format";
import { numberField, wholeNumber } from "@/lib/numbers";
import { overLimit } from "@/lib/textLimit";
import { cn } from "@/lib/utils";
import { parsePublicServerError } from "@/stores/publicServer";
import { AddSavedAddressesDialog } from "./AddSavedAddressesDialog";
import {
  checkAddressLists,
  createAddressList,
  deleteAddressList,
  deleteSavedAddress,
  giveOutNextAddress,
  listAddressLists,
  setSavedChecked,
  updateAddressList,
  type AddressList,
  type SavedAddress,
} from "./api";
import { checkToast, LIST_NAME_LIMIT, MAX_SAVED_ADDRESSES, plural } from "./text";
import { useRefreshAddressLists } from "./useRefreshAddressLists";

// How few fresh addresses a list may have left before it says it is running low.
const LOW_AT = wholeNumber(0, 19, "3");

/** One saved address: its start and end, its label, its state and a delete with confirmation. */
export function SavedAddressRow({
  address,
  shown,
  onShow,
}: {
  address: SavedAddress;
  shown: boolean;
  onShow: () => void;
}) {
  const fmt = useFormatAmount();
  const refresh = useRefreshAddressLists();
  const question = useInlineQuestion();
  const remove = useMutation({
    mutationFn: () => deleteSavedAddress(address.id),
    onSuccess: refresh,
    onError: (e) => toast({ title: "Couldn't delete", description: errorText(e), variant: "destructive" }),
  });
  const a = address.address;
  const short = a.length > 18 ? `${a.slice(0, 12)}…${a.slice(-6)}` : a;
  return (
    <li
      aria-current={shown ? "true" : undefined}
      className={cn(
        "-mx-2 flex flex-wrap items-center justify-between gap-2 rounded-md px-2 py-2",
        shown && "bg-secondary",
      )}
    >
      <button type="button" className="min-w-0 text-left" onClick={onShow}>
        <span className="font-mono text-sm">{short}</span>
        {address.label && <span className="ml-2 text-xs text-muted-foreground">{address.label}</span>}
      </button>
      <div className="flex items-center gap-2">
        {address.state === "used" ? (
          <Badge variant="success">
            {address.received_sats ? fmt(address.received_sats) : "Used"}
          </Badge>
        ) : address.state === "given_out" ? (
          <Badge variant="warning">Given out</Badge>
        ) : (
          <Badge variant="muted">Fresh</Badge>
        )}
        {address.device_checked_at && <Badge variant="outline">Checked</Badge>}
        {question.asking ? (
          <div role="group" aria-labelledby={question.labelId} className="flex items-center gap-2">
            <span id={question.labelId} className="text-xs">
              Stop watching it?
            </span>
            <Button size="sm" variant="destructive" disabled={remove.isPending} onClick={() => remove.mutate()}>
              Delete
            </Button>
            <Button ref={question.keepRef} size="sm" variant="ghost" onClick={question.keep}>
              Keep
            </Button>
          </div>
        ) : (
          <Button ref={question.askRef} size="icon" variant="ghost" aria-label={`Delete ${a}`} onClick={question.ask}>
            <Trash2 />
          </Button>
        )}
      </div>
    </li>
  );
}

/** One list: its counts, handing out the next address, adding more, its settings and its addresses. */
export function AddressListCard({ list }: { list: AddressList }) {
  const refresh = useRefreshAddressLists();
  const [adding, setAdding] = useState(false);
  const [shownId, setShownId] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [name, setName] = useState(list.name);
  const nameScreen = useSecretFields({ name });
  const nameTooLong = nameScreen.secret === null ? overLimit(name, LIST_NAME_LIMIT) : null;
  const [lowAtText, setLowAtText] = useState(String(list.low_at));
  const lowAt = numberField(lowAtText, setLowAtText, LOW_AT, "Enter 0 to 19");
  const deleteQuestion = useInlineQuestion();
  const shown = list.addresses.find((a) => a.id === shownId);
  // The address handed out or picked from the list comes into view with its QR code: under the list's
  // heading, at the foot of a small window, or above a long list, they would sit out of sight.
  const shownPanel = useRevealWhenShown<HTMLDivElement>(shown?.id);
  const show = (id: string) => {
    setShownId(id);
    shownPanel.reveal(id);
  };

  const giveOut = useMutation({
    mutationFn: () => giveOutNextAddress(list.id),
    onSuccess: (a) => {
      show(a.id);
      refresh();
    },
    onError: (e) => toast({ title: "No address", description: errorText(e), variant: "destructive" }),
  });
  const save = useMutation({
    mutationFn: (low: number) => updateAddressList(list.id, name, low),
    onSuccess: () => {
      refresh();
      setSettingsOpen(false);
    },
    onError: (e) => toast({ title: "Couldn't save", description: errorText(e), variant: "destructive" }),
  });
  const remove = useMutation({
    mutationFn: () => deleteAddressList(list.id),
    onSuccess: refresh,
    onError: (e) => toast({ title: "Couldn't delete", description: errorText(e), variant: "destructive" }),
  });
  const check = useMutation({
    mutationFn: ({ id, checked }: { id: string; checked: boolean }) => setSavedChecked(id, checked),
    onSuccess: refresh,
  });

  return (
    <Card aria-label={list.name}>
      <CardHeader className="flex flex-row flex-wrap items-start justify-between gap-3 space-y-0">
        <div className="min-w-0 space-y-1.5">
          <CardTitle className="wrap-anywhere">{list.name}</CardTitle>
          <CardDescription>
            {list.fresh} fresh · {list.given_out} given out · {list.used} used
            {list.last_checked_at ? ` · checked ${timeAgo(list.last_checked_at)}` : " · not checked yet"}
          </CardDescription>
        </div>
        <div className="flex shrink-0 gap-2">
          <Button size="sm" disabled={giveOut.isPending || list.fresh === 0} onClick={() => giveOut.mutate()}>
            Use next address
          </Button>
          <Button size="sm" variant="outline" onClick={() => setAdding(true)}>
            <Plus />
            Add
          </Button>
          <Button
            size="sm"
            variant="ghost"
            onClick={() => {
              // Closed, the settings keep a name typed in, but for one refused as a secret.
              if (settingsOpen && nameScreen.forget().name !== undefined) setName(list.name);
              setSettingsOpen(!settingsOpen);
            }}
          >
            Settings
          </Button>
        </div>
      </CardHeader>
      <CardContent className="space-y-4">
        {list.low && (
          <p role="status" className="flex items-start gap-2 rounded-md bg-warning/10 p-3 text-sm text-warning">
            <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" />
            <span>
              {list.fresh === 0
                ? "No fresh addresses left."
                : `Only ${list.fresh} fresh address${plural(list.fresh)} left.`}{" "}
              Copy a few more from this wallet the next time you open it.
            </span>
          </p>
        )}
        {settingsOpen && (
          <div className="space-y-3 rounded-md border p-3">
            <div className="flex flex-wrap items-end gap-3">
              <div className="space-y-1.5">
                <Label htmlFor={`name-${list.id}`}>Name</Label>
                <SecretWarned kind={nameScreen.secret}>
                  <Input
                    id={`name-${list.id}`}
                    aria-invalid={nameTooLong !== null || undefined}
                    aria-describedby={nameTooLong ? `name-${list.id}-too-long` : undefined}
                    value={name}
                    onChange={(e) => setName(e.target.value)}
                  />
                </SecretWarned>
              </div>
              <div className="space-y-1.5">
                <Label htmlFor={`low-${list.id}`}>Running low at</Label>
                <NumberInput id={`low-${list.id}`} className="w-24" field={lowAt} />
              </div>
              <Button
                size="sm"
                disabled={save.isPending || nameScreen.secret !== null || nameTooLong !== null || lowAt.value === null}
                onClick={() => lowAt.value !== null && save.mutate(lowAt.value)}
              >
                Save
              </Button>
              <ErrorLine id={`name-${list.id}-too-long`} reserved className="basis-full" message={nameTooLong} />
            </div>
            <NumberLine id={`low-${list.id}`} field={lowAt} />
            {deleteQuestion.asking ? (
              <div role="group" aria-labelledby={deleteQuestion.labelId} className="flex flex-wrap items-center gap-2 text-sm">
                <span id={deleteQuestion.labelId}>Delete the list and stop watching its {list.addresses.length} addresses?</span>
                <Button size="sm" variant="destructive" onClick={() => remove.mutate()}>
                  Delete list
                </Button>
                <Button ref={deleteQuestion.keepRef} size="sm" variant="ghost" onClick={deleteQuestion.keep}>
                  Keep
                </Button>
              </div>
            ) : (
              <Button ref={deleteQuestion.askRef} variant="ghost" className="text-destructive" onClick={deleteQuestion.ask}>
                <Trash2 />
                Delete list
              </Button>
            )}
          </div>
        )}
        {shown && (
          <div ref={shownPanel.ref} className="scroll-mt-4">
            <AddressCheckPanel
              address={shown.address}
              amountSats={null}
              label={shown.label}
              checkedAt={shown.device_checked_at}
              where="in your wallet"
              howToCheck={
                <p>Open {list.name} and find this address in its receive or address list. Compare every character.</p>
              }
              onChecked={(checked) => check.mutate({ id: shown.id, checked })}
              footer={
                <p className="text-xs text-muted-foreground">
                  {shown.state === "used"
                    ? "This address was already used. Use the next one for a new payment."
                    : 'Marked as given out, so "Use next address" won\'t hand it to anyone else.'}
                </p>
              }
            />
          </div>
        )}
        {list.addresses.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            No addresses yet. Add up to {MAX_SAVED_ADDRESSES} from this wallet's Receive screen.
          </p>
        ) : (
          <ul className="divide-y">
            {list.addresses.map((a) => (
              <SavedAddressRow key={a.id} address={a} shown={a.id === shown?.id} onShow={() => show(a.id)} />
            ))}
          </ul>
        )}
      </CardContent>
      <AddSavedAddressesDialog list={list} open={adding} onOpenChange={setAdding} />
    </Card>
  );
}

/** The "Saved addresses" tab: lists of addresses copied from other wallets, handed out one by one. */
export function SavedAddressesTab() {
  const queryClient = useQueryClient();
  const lists = useQuery({ queryKey: [QK.addressLists], queryFn: listAddressLists });
  const refresh = useRefreshAddressLists();
  const [name, setName] = useState("");
  const nameSecret = useSecretFields({ name }).secret;
  const nameTooLong = nameSecret === null ? overLimit(name, LIST_NAME_LIMIT) : null;
  const create = useMutation({
    mutationFn: () => createAddressList(name),
    onSuccess: () => {
      setName("");
      refresh();
    },
    onError: (e) => toast({ title: "Couldn't create the list", description: errorText(e), variant: "destructive" }),
  });
  const canCreate = name.trim() !== "" && nameSecret === null && nameTooLong === null && !create.isPending;
  const check = useMutation({
    mutationFn: checkAddressLists,
    onSuccess: async (r) => {
      refresh();
      // The toast weighs the lists as they are now, not as this page last read them.
      const current = await queryClient
        .fetchQuery({ queryKey: [QK.addressLists], queryFn: listAddressLists, staleTime: 0 })
        .catch(() => lists.data ?? []);
      toast(checkToast(r, current));
    },
    onError: (e) => {
      if (parsePublicServerError(e, () => check.mutate())) return;
      toast({ title: "Check failed", description: errorText(e), variant: "destructive" });
    },
  });
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (canCreate) create.mutate();
  };
  const data = lists.data ?? [];

  return (
    <div className="space-y-4">
      <Card>
        <CardHeader>
          <CardTitle>Addresses from your own wallets</CardTitle>
          <CardDescription>
            Copy up to {MAX_SAVED_ADDRESSES} receiving addresses from a hot or cold wallet (Cake, Sparrow, a Jade…) into
            a list. Hand them out from here, and open that wallet again only when the list runs low. Pelto only watches
            these addresses: it can't send from them.
          </CardDescription>
        </CardHeader>
        <CardContent className="flex flex-wrap items-end justify-between gap-3">
          <form className="flex items-end gap-2" onSubmit={submit}>
            <div className="space-y-1.5">
              <Label htmlFor="new-list">New list</Label>
              <SecretWarned kind={nameSecret}>
                <Input
                  id="new-list"
                  placeholder="Cake wallet"
                  aria-invalid={nameTooLong !== null || undefined}
                  aria-describedby={nameTooLong ? "new-list-too-long" : undefined}
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              </SecretWarned>
            </div>
            <Button type="submit" variant="outline" disabled={!canCreate}>
              <ListPlus />
              Create
            </Button>
          </form>
          {data.length > 0 && (
            <Button variant="outline" disabled={check.isPending} onClick={() => check.mutate()}>
              {check.isPending ? <Spinner /> : <RefreshCw />}
              Check for payments
            </Button>
          )}
          {/* On lines of their own, so the field and its button stay where they are. */}
          <ErrorLine id="new-list-too-long" reserved className="basis-full" message={nameTooLong} />
        </CardContent>
      </Card>
      {lists.isSuccess && data.length === 0 && (
        <Card>
          <EmptyState
            icon={<ClipboardList />}
            title="No lists yet"
            description="Create a list named after the wallet the addresses come from."
          />
        </Card>
      )}
      {data.map((l) => (
        <AddressListCard key={l.id} list={l} />
      ))}
    </div>
  );
}
