import { useState } from "react";
import { Archive, ArchiveRestore } from "lucide-react";
import { useQueryClient } from "@tanstack/react-query";
import { archiveWallet, type Wallet } from "@/features/wallets/api";
import { QK } from "@/api/queryKeys";
import { errorText } from "@/host/bridge";
import { invalidateAll } from "@/lib/queryClient";
import { Button, type ButtonProps } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { Tip } from "@/components/ui/tooltip";
import { ErrorLine } from "@/components/ErrorLine";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";

interface ArchiveWalletButtonProps {
  wallet: Pick<Wallet, "id" | "name" | "archived">;
  size?: ButtonProps["size"];
  /** Classes of the word beside the icon (for example to show it only on wide windows). */
  labelClassName?: string;
  /** Classes of the page's tooltip naming the button, given where the word is hidden ("xl:hidden"). */
  tipClassName?: string;
}

/** Archives or brings back a wallet after a confirmation. */
export function ArchiveWalletButton({ wallet, size = "sm", labelClassName, tipClassName }: ArchiveWalletButtonProps) {
  const queryClient = useQueryClient();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const verb = wallet.archived ? "Unarchive" : "Archive";

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await archiveWallet(wallet.id, !wallet.archived);
      invalidateAll(queryClient, [QK.wallets, QK.portfolioSummary, QK.utxos, QK.utxoDistribution]);
      setOpen(false);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Tip label={tipClassName === undefined ? null : `${verb} wallet`} side="left" className={tipClassName}>
        <Button
          variant="ghost"
          size={size}
          aria-label={size === "icon" ? `${verb} wallet` : undefined}
          onClick={(event) => {
            event.stopPropagation();
            setError(null);
            setOpen(true);
          }}
        >
          {wallet.archived ? <ArchiveRestore /> : <Archive />}
          {size === "icon" ? null : <span className={labelClassName}>{verb}</span>}
        </Button>
      </Tip>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          if (!next) setError(null);
        }}
      >
        <DialogContent onClick={(event) => event.stopPropagation()}>
          <DialogHeader>
            <DialogTitle>
              {verb} “{wallet.name}”?
            </DialogTitle>
            <DialogDescription>
              {wallet.archived
                ? "This wallet will reappear in Portfolio and Coins, and count toward your totals again."
                : "This hides the wallet from Portfolio and Coins and drops it from your totals. Nothing is deleted — its UTXOs, transactions, and labels stay in the database, and you can bring it back anytime with the “Show archived” toggle."}
            </DialogDescription>
          </DialogHeader>
          <ErrorLine message={error} />
          <DialogFooter>
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button variant={wallet.archived ? "default" : "destructive"} disabled={busy} onClick={confirm}>
              {busy ? <Spinner /> : null}
              {verb}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
