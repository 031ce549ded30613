// The desktop window loads the page again when the process that showed it ended (a crash, or the system
// ending it for memory), with a mark in the address by which the page tells the user so.

/** The mark: a query parameter of the page's address. */
export const PAGE_RESTARTED_MARK = "restarted";

/**
 * Whether this load of the page follows the end of its process. The mark is taken out of the address, so
 * that it is said once: a later look answers false.
 */
export function takePageRestarted(): boolean {
  const params = new URLSearchParams(window.location.search);
  if (!params.has(PAGE_RESTARTED_MARK)) return false;
  params.delete(PAGE_RESTARTED_MARK);
  const query = params.toString();
  const { pathname, hash } = window.location;
  window.history.replaceState(window.history.state, "", `${pathname}${query ? `?${query}` : ""}${hash}`);
  return true;
}
