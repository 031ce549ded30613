import * as React from "react";
import { cn } from "@/lib/utils";

export function Table({ className, ...props }: React.HTMLAttributes<HTMLTableElement>) {
  return (
    <div className="relative w-full overflow-x-auto">
      <table className={cn("w-full caption-bottom text-sm tabular-nums", className)} {...props} />
    </div>
  );
}

export function TableHeader({ className, ...props }: React.HTMLAttributes<HTMLTableSectionElement>) {
  return <thead className={cn("[&_tr]:border-b", className)} {...props} />;
}

export function TableBody({ className, ...props }: React.HTMLAttributes<HTMLTableSectionElement>) {
  return <tbody className={cn("[&_tr:last-child]:border-0", className)} {...props} />;
}

export function TableRow({ className, ...props }: React.HTMLAttributes<HTMLTableRowElement>) {
  return <tr className={cn("border-b transition-colors hover:bg-accent/50", className)} {...props} />;
}

interface CellProps {
  /** Right-aligned, in tabular figures, never wrapped (an amount and its unit stay on one line). */
  numeric?: boolean;
}

const edgePadding = "first:pl-6 last:pr-6";

export function TableHead({ className, numeric, ...props }: React.ThHTMLAttributes<HTMLTableCellElement> & CellProps) {
  return (
    <th
      className={cn(
        "h-10 whitespace-nowrap px-3 align-middle text-xs font-medium text-muted-foreground",
        numeric ? "text-right" : "text-left",
        edgePadding,
        className,
      )}
      {...props}
    />
  );
}

export function TableCell({ className, numeric, ...props }: React.TdHTMLAttributes<HTMLTableCellElement> & CellProps) {
  return (
    <td
      className={cn("px-3 py-3 align-middle", numeric && "whitespace-nowrap text-right tabular-nums", edgePadding, className)}
      {...props}
    />
  );
}
