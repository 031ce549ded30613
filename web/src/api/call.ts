/** The argument object as sent: a value that is undefined is left out (an absent optional argument). */
export function sentArgs(args: Record<string, unknown>): Record<string, unknown> {
  const sent: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return sent;
}
