import type { ReactNode } from "react";
import { Link } from "react-router-dom";
import { useQuery } from "@tanstack/react-query";
import { ArrowRight } from "lucide-react";
import { getMultisigConfig, type Wallet } from "./api";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { useFormatAmount } from "@/hooks/useFormatAmount";
import { timeAgo } from "@/lib/format";
import { CopyCode } from "./CopyCode";
import { custodyLabel, riskVariant, sourceLabel } from "./walletDisplay";

function when(time: string | null) {
  if (!time) return "never";
  return `${timeAgo(time)} · ${new Date(time).toLocaleString()}`;
}

export function WalletDetailsDialog({
  wallet,
  balance,
  onClose,
}: {
  wallet: Wallet;
  balance: number | undefined;
  onClose: () => void;
}) {
  const fmt = useFormatAmount();
  const isMultisig = wallet.source_type === "multisig_descriptor";
  const isManual = wallet.source_type === "manual";
  const derivable = !!wallet.descriptor && wallet.source_type !== "address" && !isManual;
  const config = useQuery({
    queryKey: ["multisig-config", wallet.id],
    queryFn: () => getMultisigConfig(wallet.id),
    enabled: isMultisig,
  });

  const rows: [string, ReactNode][] = [
    ["Balance", balance === undefined ? "…" : fmt(balance)],
    ["Custody", custodyLabel(wallet.custody_type)],
    [
      "Risk",
      <Badge variant={riskVariant(wallet.risk_level) === "muted" ? "success" : riskVariant(wallet.risk_level)}>
        {wallet.risk_level}
      </Badge>,
    ],
    [
      "Added from",
      sourceLabel(wallet.source_type) +
        (derivable && !wallet.descriptor!.includes("/*") ? " (one fixed address: no /* range)" : ""),
    ],
    ["Network", wallet.network],
  ];
  if (derivable) rows.push(["Gap limit", `${wallet.gap_limit} unused addresses`]);
  rows.push(["Last synced", isManual ? "not synced (tracked by hand)" : when(wallet.last_synced_at)]);
  rows.push(["Added", when(wallet.created_at)]);
  if (wallet.master_fingerprint) rows.push(["Fingerprint", <span className="font-mono">{wallet.master_fingerprint}</span>]);
  if (wallet.derivation_path) rows.push(["Path", <span className="font-mono">{wallet.derivation_path}</span>]);
  if (isManual && wallet.manual_balance_sats != null) rows.push(["Entered balance", fmt(wallet.manual_balance_sats)]);

  const cfg = config.data;

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            {wallet.name}
            {wallet.archived && <Badge variant="muted">archived</Badge>}
          </DialogTitle>
          <DialogDescription>
            What Pelto keeps for this wallet. All of it is public: it can watch the coins but never spend them.
          </DialogDescription>
        </DialogHeader>
        <DialogBody>
          <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1.5 text-sm">
            {rows.map(([label, value]) => (
              <div key={label} className="contents">
                <dt className="text-muted-foreground">{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>

          {isMultisig && cfg && (
            <div className="space-y-2">
              <p className="text-sm font-medium">
                {cfg.threshold_m} of {cfg.total_n} multisig · {cfg.script_type}
              </p>
              {cfg.cosigners.map((c) => (
                <div key={c.id} className="space-y-1 rounded-md border p-2 text-sm">
                  <p>
                    {c.label}
                    {c.hardware_model ? ` · ${c.hardware_model}` : ""}
                    {c.is_mine ? " · mine" : ""}
                  </p>
                  {(c.fingerprint || c.derivation_path) && (
                    <p className="font-mono text-xs text-muted-foreground">
                      {[c.fingerprint, c.derivation_path].filter(Boolean).join(" · ")}
                    </p>
                  )}
                  <CopyCode text={c.xpub} name="Cosigner xpub" whose={c.label} />
                </div>
              ))}
            </div>
          )}

          <div className="space-y-3">
            {wallet.xpub && <CopyCode heading="Extended public key" text={wallet.xpub} name="xpub" />}
            {wallet.descriptor &&
              (wallet.source_type === "address" ? (
                <CopyCode heading="Address" text={wallet.descriptor} name="Address" />
              ) : (
                <CopyCode heading="Receive descriptor" text={wallet.descriptor} name="Descriptor" />
              ))}
            {wallet.change_descriptor && (
              <CopyCode heading="Change descriptor" text={wallet.change_descriptor} name="Change descriptor" />
            )}
          </div>

          {wallet.notes && (
            <div>
              <p className="text-xs text-muted-foreground">Notes</p>
              <p className="whitespace-pre-wrap text-sm">{wallet.notes}</p>
            </div>
          )}

        </DialogBody>
        <DialogFooter>
          {derivable && !wallet.archived && (
            <Button variant="outline" asChild>
              <Link to="/receive">
                Receive <ArrowRight />
              </Link>
            </Button>
          )}
          {!isManual && (
            <Button variant="outline" asChild>
              <Link to="/utxos">
                Coins <ArrowRight />
              </Link>
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
