import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { useQueryClient } from "@tanstack/react-query";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { Command } from "cmdk";
import { Archive, DatabaseBackup, FileText, Lock, Plus, RefreshCw, type LucideIcon } from "lucide-react";
import { askYesNo, errorText } from "@/host/bridge";
import { QK } from "@/api/queryKeys";
import { toast } from "@/components/ui/toast-store";
import { runLocalBackup } from "@/features/backup/api";
import { exportInheritancePacket } from "@/features/inheritance/api";
import { syncWallet } from "@/features/sync/api";
import { archiveWallet } from "@/features/wallets/api";
import type { Wallet } from "@/features/wallets/commands";
import { useWallets } from "@/hooks/useWallets";
import { parsePublicServerError } from "@/stores/publicServer";
import { useUiStore } from "@/stores/ui";
import { useVaultStore } from "@/stores/vault";
import { useRunningExport, type ExportKind } from "@/stores/exports";
import { invalidateAll } from "@/lib/queryClient";
import { focusPageStartSoon, openingControl } from "@/lib/focus";
import { useFocusReturn, wrapTabRound } from "@/components/ui/dialog";
import { NAV_ITEMS } from "./nav";
import {
  archiveQuestion,
  rankPalette,
  syncedDescription,
  WALLET_CHANGE_KEYS,
  walletItems,
  type PaletteEntry,
  type PaletteGroup,
} from "./paletteItems";

interface PaletteItem extends PaletteEntry {
  icon: LucideIcon;
  label: string;
  onSelect: () => void;
  /** Why the item takes no choice now, shown beside its label. */
  unavailable?: string;
}

function Item({ item }: { item: PaletteItem }) {
  const Icon = item.icon;
  return (
    <Command.Item
      value={item.value}
      onSelect={item.onSelect}
      disabled={item.unavailable !== undefined}
      className="flex cursor-pointer items-center gap-3 rounded-md px-3 py-2 text-sm data-[selected=true]:bg-accent data-[disabled=true]:cursor-default data-[disabled=true]:text-muted-foreground"
    >
      <Icon className="h-4 w-4 text-muted-foreground" aria-hidden />
      {item.label}
      {item.unavailable !== undefined ? <span className="ml-auto text-xs">{item.unavailable}</span> : null}
    </Command.Item>
  );
}

/**
 * The search field and the list, ranked by what was typed (rankPalette). The item chosen is the first one
 * shown until the arrow keys or the pointer choose another; it follows the first again whenever the text or
 * the items change, in the same update as the list, so Enter pressed at once runs the best match.
 */
function PaletteList({ groups }: { groups: readonly PaletteGroup<PaletteItem>[] }) {
  const [typed, setTyped] = useState("");
  const shown = rankPalette(groups, typed);
  const order = shown.flatMap((g) => g.items.map((i) => i.value)).join("\n");
  const [picked, setPicked] = useState({ value: "", order: "" });
  const chosen = picked.order === order ? picked.value : (shown[0]?.items[0]?.value ?? "");
  return (
    <Command
      loop
      label="Command palette"
      shouldFilter={false}
      value={chosen}
      onValueChange={(value) => setPicked({ value, order })}
      className="flex min-h-0 flex-col"
    >
      <Command.Input
        autoFocus
        value={typed}
        onValueChange={setTyped}
        placeholder="Search screens or run a command…"
        className="h-12 w-full shrink-0 border-b bg-transparent px-4 text-sm -outline-offset-2 placeholder:text-muted-foreground"
      />
      {/* The list gives up height before the palette would reach the toasts' room. */}
      <Command.List className="max-h-96 min-h-0 overflow-y-auto p-1">
        <Command.Empty className="px-3 py-6 text-center text-sm text-muted-foreground">Nothing matches that.</Command.Empty>
        {shown.map((group) => (
          <Command.Group
            key={group.heading}
            heading={group.heading}
            className="px-1 py-1 [&_[cmdk-group-heading]]:px-3 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:text-muted-foreground"
          >
            {group.items.map((item) => (
              <Item key={item.value} item={item} />
            ))}
          </Command.Group>
        ))}
      </Command.List>
    </Command>
  );
}

/**
 * Where the focus goes after a jump to a screen: the new page's heading, wherever the palette was opened
 * from (the sidebar, the toasts), as after a jump from the page itself. The router shows the new page in a
 * transition, which may end before or after the palette has closed: the heading takes the focus once both
 * have happened. Answers `start` (called with the route as the jump is made), `forget` (the palette opened
 * again) and the palette's close handler, which keeps the focus from going back to the opener after a jump.
 */
function useJumpLanding() {
  const { pathname } = useLocation();
  const shown = useRef(pathname);
  const pending = useRef<{ route: string; closed: boolean } | null>(null);
  useLayoutEffect(() => {
    shown.current = pathname;
    const jump = pending.current;
    if (!jump?.closed) return;
    pending.current = null;
    if (pathname === jump.route) focusPageStartSoon();
  }, [pathname]);
  return useMemo(
    () => ({
      start: (route: string) => {
        pending.current = { route, closed: false };
      },
      forget: () => {
        pending.current = null;
      },
      onCloseAutoFocus: (event: Event) => {
        const jump = pending.current;
        if (!jump) return;
        event.preventDefault();
        if (shown.current !== jump.route) {
          jump.closed = true;
          return;
        }
        pending.current = null;
        focusPageStartSoon();
      },
    }),
    [],
  );
}

/** The Ctrl+K overlay: every screen, the common actions, and sync or archive for each wallet. */
export function CommandPalette() {
  const open = useUiStore((s) => s.paletteOpen);
  const setOpen = useUiStore((s) => s.setPaletteOpen);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const wallets = useWallets(false, { enabled: open });
  const exporting = useRunningExport((s) => s.running);

  // The palette's own field takes the focus as it opens, so the control it was opened from is noted when the
  // open state changes (by Ctrl+K or a click), and gets the focus back when the palette closes, unless the
  // palette jumped to a screen.
  const opener = useRef<Element | null>(null);
  const jump = useJumpLanding();
  useEffect(
    () =>
      useUiStore.subscribe((now, before) => {
        if (now.paletteOpen && !before.paletteOpen) {
          opener.current = openingControl();
          jump.forget();
        }
      }),
    [jump],
  );
  const focusReturn = useFocusReturn<HTMLDivElement>(
    null,
    () => setOpen(false),
    jump.onCloseAutoFocus,
    useCallback(() => opener.current, []),
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        const ui = useUiStore.getState();
        ui.setPaletteOpen(!ui.paletteOpen);
      } else if (e.key === "Escape" && useUiStore.getState().paletteOpen) {
        useUiStore.getState().setPaletteOpen(false);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  // Choosing closes the palette first, then runs the action.
  const choose = (action: () => unknown) => () => {
    setOpen(false);
    void action();
  };
  const markWalletsChanged = () => invalidateAll(queryClient, WALLET_CHANGE_KEYS);

  const exportLetter = async () => {
    try {
      const name = await exportInheritancePacket({ format: "letter", includeNotes: false, includeArchived: false });
      if (name !== null) toast({ title: "Letter saved", description: name, variant: "success" });
    } catch (e) {
      toast({ title: "Export failed", description: errorText(e), variant: "destructive" });
    }
  };
  const localCopy = async () => {
    try {
      await runLocalBackup();
      void queryClient.invalidateQueries({ queryKey: [QK.backups] });
      toast({ title: "Backup created", variant: "success" });
    } catch (e) {
      toast({ title: "Backup failed", description: errorText(e), variant: "destructive" });
    }
  };
  // A sync already running, started here or elsewhere, is joined, and reported here too when it ends.
  const sync = (wallet: Wallet): Promise<void> =>
    syncWallet(wallet.id, {
      from: "palette",
      synced: (result) =>
        toast({ title: `Synced ${wallet.name}`, description: syncedDescription(result.new_utxos), variant: "success" }),
      failed: (e) => {
        if (parsePublicServerError(e, () => void sync(wallet))) return;
        toast({ title: `Couldn't sync ${wallet.name}`, description: errorText(e), variant: "destructive" });
      },
    }).then(markWalletsChanged, () => undefined);
  const archive = async (wallet: Wallet) => {
    try {
      if (!(await askYesNo(archiveQuestion(wallet.name), "Archive wallet"))) return;
      await archiveWallet(wallet.id, true);
      markWalletsChanged();
      toast({ title: `Archived ${wallet.name}`, variant: "success" });
    } catch (e) {
      toast({ title: `Couldn't archive ${wallet.name}`, description: errorText(e), variant: "destructive" });
    }
  };

  // An action's search text is unique among the items, so it is its identity too.
  const action = (icon: LucideIcon, label: string, search: string, run: () => unknown): PaletteItem => ({
    value: search,
    icon,
    label,
    search,
    onSelect: choose(run),
  });
  // While an export runs, started here or on a page, no item starts another; each says why.
  const exportAction = (
    icon: LucideIcon,
    label: string,
    search: string,
    kind: ExportKind,
    run: () => unknown,
  ): PaletteItem => ({
    ...action(icon, label, search, run),
    unavailable: exporting === null ? undefined : exporting === kind ? "Running…" : "Another export is running",
  });
  const groups: PaletteGroup<PaletteItem>[] = [
    {
      heading: "Actions",
      tieOrder: 1,
      items: [
        action(Plus, "Add wallet", "add wallet new watch-only", () => useUiStore.getState().setAddWalletOpen(true)),
        exportAction(FileText, "Export letter for family", "export letter family inheritance", "letter", exportLetter),
        exportAction(DatabaseBackup, "Run local backup", "run local backup", "local_copy", localCopy),
        action(Lock, "Lock vault", "lock vault", () => useVaultStore.getState().lock().catch(() => undefined)),
      ],
    },
    {
      heading: "Wallets",
      tieOrder: 2,
      items: walletItems(wallets.data ?? []).map((item) => ({
        ...item,
        icon: item.kind === "sync" ? RefreshCw : Archive,
        onSelect: choose(() => (item.kind === "sync" ? sync(item.wallet) : archive(item.wallet))),
      })),
    },
    {
      heading: "Go to",
      tieOrder: 0,
      items: NAV_ITEMS.map((nav) =>
        action(nav.icon, nav.label, `go ${nav.label}`, () => {
          jump.start(nav.route);
          navigate(nav.route);
        }),
      ),
    },
  ];

  return (
    <DialogPrimitive.Root open={open} onOpenChange={setOpen}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/60" />
        <DialogPrimitive.Content
          {...focusReturn}
          onKeyDownCapture={wrapTabRound}
          aria-describedby={undefined}
          className="fixed left-1/2 top-[15%] z-50 flex max-h-[calc(85%-var(--toast-room))] w-[calc(100%-2rem)] max-w-xl -translate-x-1/2 flex-col overflow-hidden rounded-lg border bg-popover text-popover-foreground shadow-lg"
        >
          <DialogPrimitive.Title className="sr-only">Command palette</DialogPrimitive.Title>
          <PaletteList groups={groups} />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
