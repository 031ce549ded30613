// Saving over a sealed text that could not be read would lose it without a word; the user decides first.
import { askYesNo } from "@/host/bridge";

/**
 * Asks before replacing a saved text that failed to load; answers true when saving may go ahead (nothing
 * failed to load, or the user chose Yes).
 */
export async function mayReplaceUnreadable(what: string, readError: string | null): Promise<boolean> {
  if (readError === null) return true;
  return askYesNo(
    `Your saved ${what} could not be read (${readError}). Saving now replaces it with the text in the box, and the saved ${what} is lost. Replace it?`,
    `Replace the saved ${what}?`,
  );
}
