import type { AddressList, SkippedAddress } from "./api";

/** Unused addresses a list may hold; the back end holds lists to the same number. */
export const MAX_SAVED_ADDRESSES = 20;

/** "" for one, "es" otherwise (address, addresses). */
export function plural(n: number): string {
  return n === 1 ? "" : "es";
}

/** Room left in a list: 20 minus its fresh and given-out addresses, never below 0. */
export function roomLeft(list: Pick<AddressList, "fresh" | "given_out">): number {
  return Math.max(0, MAX_SAVED_ADDRESSES - list.fresh - list.given_out);
}

/** The toast lines for skipped pieces: the first four, each cut to 18 characters. */
export function skippedLines(skipped: SkippedAddress[]): string {
  return skipped
    .slice(0, 4)
    .map((s) => `${Array.from(s.text).slice(0, 18).join("")}…: ${s.reason}`)
    .join("\n");
}
