import { useLayoutEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import type { TaxReadiness } from "@/features/coins/api";
import { Button } from "@/components/ui/button";
import { Card, CardContent } from "@/components/ui/card";
import type { SnapshotWallet } from "./api";

/** Shown while no Electrum server is enabled: wallets cannot sync until one is set up. */
export function NoServerCard() {
  const navigate = useNavigate();
  return (
    <Card className="border-warning/40">
      <CardContent className="flex flex-wrap items-center justify-between gap-3 pt-6">
        <div>
          <p className="font-medium">Your wallets can't sync yet.</p>
          <p className="text-sm text-muted-foreground">
            Pelto syncs through an Electrum server: your own, or a public one if you don't run a node. A public
            server sees your addresses; the Node page explains the trade-off.
          </p>
        </div>
        <Button variant="outline" onClick={() => navigate("/node")}>
          Set up a server
        </Button>
      </CardContent>
    </Card>
  );
}

/**
 * Small print under the wallets: balances still from imported letters, and coins lacking a cost basis. A sync
 * can bring a note or take one away; the notes keep the tallest room they have had on this visit, so a note
 * that goes leaves no page shorter than it was, which would pull a page scrolled to its end down under the
 * pointer.
 */
export function PortfolioNotes({ snapshots, tax }: { snapshots: SnapshotWallet[]; tax?: TaxReadiness }) {
  const taxNote = tax !== undefined && tax.total_utxos > 0 && !tax.ready;
  const box = useRef<HTMLDivElement>(null);
  const [room, setRoom] = useState(0);
  useLayoutEffect(() => {
    const height = box.current?.offsetHeight ?? 0;
    if (height > room) setRoom(height);
  });
  return (
    <div ref={box} style={{ minHeight: room }} className="space-y-1 text-xs text-muted-foreground">
      {snapshots.length > 0 && (
        <p>
          {snapshots.length} wallet{snapshots.length === 1 ? " shows" : "s show"} a last-known balance from an
          imported letter ({snapshots.map((s) => `${s.name}, as of ${s.as_of.slice(0, 10)}`).join("; ")}).
          Connect a server in Node, then sync, to refresh.
        </p>
      )}
      {taxNote && (
        <p>
          Cost basis is missing for {tax.missing} of {tax.total_utxos} coin
          {tax.total_utxos === 1 ? "" : "s"}. Add it in Coins.
        </p>
      )}
    </div>
  );
}
