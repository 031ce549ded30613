import type { ReactNode } from "react";
import { Button, type ButtonProps } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { useExportState, type ExportKind } from "@/stores/exports";

/**
 * A button that starts an export (`kinds`: the one it starts, or each its choices may pick). While any
 * export runs, started here or anywhere else, it takes no press; while its own runs, a spinner takes the
 * place of its icon.
 */
export function ExportButton({
  kinds,
  icon,
  children,
  ...props
}: Omit<ButtonProps, "disabled"> & { kinds: ExportKind | readonly ExportKind[]; icon?: ReactNode }) {
  const { running, held } = useExportState(...(typeof kinds === "string" ? [kinds] : kinds));
  return (
    <Button {...props} disabled={held}>
      {running ? <Spinner /> : icon}
      {children}
    </Button>
  );
}
