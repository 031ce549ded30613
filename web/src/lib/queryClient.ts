import { QueryClient } from "@tanstack/react-query";

/** The page's one query cache: fresh for 15 s, one retry, no refetch when the window regains focus. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 15_000, retry: 1, refetchOnWindowFocus: false },
    },
  });
}

/** Marks every listed query stale so whatever shows it asks again. */
export function invalidateAll(client: QueryClient, keys: readonly string[]) {
  for (const key of keys) void client.invalidateQueries({ queryKey: [key] });
}
