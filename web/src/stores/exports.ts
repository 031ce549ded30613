import { create } from "zustand";
import type { ExportFormat } from "@/features/inheritance/commands";

/** An export by what it writes: the encrypted vault backup, a local copy, or one of the packet's files. */
export type ExportKind = "encrypted_backup" | "local_copy" | ExportFormat;

/**
 * The export running, if any. One runs at a time, whichever page or palette started it, and the store
 * outlives the pages: every control that starts an export shows it running until it ends, wherever the
 * user went meanwhile, and starts no second one.
 */
export const useRunningExport = create<{ running: ExportKind | null }>()(() => ({ running: null }));

/** The answer of an export asked for while another runs (a control pressed as the other started). */
export const ANOTHER_EXPORT_RUNS = "Another export is still running. Try again once it has finished.";

/**
 * What a control that starts the export `kinds` (one, or the one its choices pick) shows: `running`, that
 * export is the one running; `held`, some export runs, so the control starts none.
 */
export function useExportState(...kinds: readonly ExportKind[]): { running: boolean; held: boolean } {
  const running = useRunningExport((s) => s.running);
  return { running: running !== null && kinds.includes(running), held: running !== null };
}

/**
 * Runs `start` as the export `kind` and answers what it answers. While another export runs it starts
 * nothing and rejects with ANOTHER_EXPORT_RUNS.
 */
export function runExport<T>(kind: ExportKind, start: () => Promise<T>): Promise<T> {
  if (useRunningExport.getState().running !== null) return Promise.reject(ANOTHER_EXPORT_RUNS);
  useRunningExport.setState({ running: kind });
  return Promise.resolve()
    .then(start)
    .finally(() => useRunningExport.setState({ running: null }));
}
