import { Info } from "lucide-react";

const ITEMS: [string, string][] = [
  ["xpub, or a descriptor ending in /*:", " a fresh address every time you press New address, worked out from the public key."],
  ["A single address, or a descriptor without /*:", " just that one address. Pelto can't make more from it."],
  ["Saved addresses:", " only the ones you pasted, each handed out once. Add more from your wallet when the list runs low."],
];

/** Which kinds of wallet can give new addresses, shown above the wallet and saved-address tabs. */
export function ReceiveSourcesNote() {
  return (
    <div className="flex gap-3 rounded-md border bg-secondary/40 p-4 text-sm">
      <Info className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
      <div className="space-y-1">
        <p className="font-medium">Not every wallet gives new addresses</p>
        <ul className="space-y-1">
          {ITEMS.map(([lead, rest]) => (
            <li key={lead}>
              <span className="font-medium">{lead}</span>
              <span className="text-muted-foreground">{rest}</span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
