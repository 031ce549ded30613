import { truncateMiddle } from "@/lib/format";
import type { TextLimit } from "@/lib/textLimit";
import type { AddressCheckResult, AddressList, SkippedAddress } from "./api";

/** Unused addresses a list may hold; the back end holds lists to the same number. */
export const MAX_SAVED_ADDRESSES = 20;

/** A list's name, held by the back end to 60 characters. */
export const LIST_NAME_LIMIT: TextLimit = { max: 60, tooLong: "Give the list a name of 1 to 60 characters." };

/** "" for one, "es" otherwise (address, addresses). */
export function plural(n: number): string {
  return n === 1 ? "" : "es";
}

/** Room left in a list: 20 minus its fresh and given-out addresses, never below 0. */
export function roomLeft(list: Pick<AddressList, "fresh" | "given_out">): number {
  return Math.max(0, MAX_SAVED_ADDRESSES - list.fresh - list.given_out);
}

/**
 * The toast lines for skipped pieces: the first four, each as its start and its end around a "…" where it
 * is cut. The cut leaves as much of each piece as tells it from the others shown, so two different pieces
 * never read alike, and a piece short enough shows whole. A piece the back end cut comes as its start and
 * its own "…", which stays the end of its line, so it shows a cut however much of it is kept; the back end's
 * texts of different pieces differ, so keeping more always tells them apart in the end.
 */
export function skippedLines(skipped: SkippedAddress[]): string {
  const shown = skipped.slice(0, 4);
  const texts = new Set(shown.map((s) => s.text));
  // Each step keeps one more character at either end; a piece shows whole once that reaches its length.
  let kept = 8;
  while (new Set(Array.from(texts, (t) => truncateMiddle(t, kept))).size < texts.size) kept++;
  return shown.map((s) => `${truncateMiddle(s.text, kept)}: ${s.reason}`).join("\n");
}

// What the back end answers in place of a skipped piece that is a seed word.
const HIDDEN_SEED_WORD = "(a seed word, not shown)";

/**
 * The text left in the box after some pieces were added: the skipped pieces as the back end gave them, one a
 * line, so that pasted again as they stand they add the same addresses. A hidden seed word has nothing to
 * mend and is left out.
 */
export function skippedText(skipped: SkippedAddress[]): string {
  return skipped
    .filter((s) => s.text !== HIDDEN_SEED_WORD)
    .map((s) => s.text)
    .join("\n");
}

/** The network a list's name stands for, read as the back end reads it: any unknown name is bitcoin. */
function networkOf(list: Pick<AddressList, "network">): string {
  return ["testnet", "signet", "regtest"].includes(list.network) ? list.network : "bitcoin";
}

function joinAnd(words: string[]): string {
  return words.length > 1 ? `${words.slice(0, -1).join(", ")} and ${words[words.length - 1]}` : words[0];
}

/**
 * The toast after a check. When every list that holds addresses names another network than the server
 * follows, nothing could have been found, and the toast says so instead of "No new payments".
 */
export function checkToast(
  r: AddressCheckResult,
  lists: readonly { network: string; addresses: readonly unknown[] }[],
): { title: string; description: string; variant: "success" | "destructive" } {
  const asked = [...new Set(lists.filter((l) => l.addresses.length > 0).map(networkOf))];
  if (r.server_network !== null && asked.length > 0 && !asked.includes(r.server_network)) {
    return {
      title: "No list is on the server's network",
      description: `The server follows ${r.server_network}; your saved addresses are for ${joinAnd(asked)}.`,
      variant: "destructive",
    };
  }
  return {
    title: r.newly_used > 0 ? `${r.newly_used} address${plural(r.newly_used)} newly used` : "No new payments",
    description: `Checked ${r.checked} address${plural(r.checked)}.`,
    variant: "success",
  };
}
