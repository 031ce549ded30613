import type { QueryClient } from "@tanstack/react-query";

/** Marks every listed query stale so whatever shows it asks again. */
export function invalidateAll(client: QueryClient, keys: string[]) {
  for (const key of keys) void client.invalidateQueries({ queryKey: [key] });
}
