import { QueryClient } from "@tanstack/react-query";

/** The page's one query cache: fresh for 15 s, one retry, no refetch when the window regains focus. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 15_000, retry: 1, refetchOnWindowFocus: false },
      // A mutation kept once its page or dialog is gone would keep the functions it was last given, and with
      // them all that was typed there (a secret refused in a field among it); nothing reads one after.
      mutations: { gcTime: 0 },
    },
  });
}

/** Marks every listed query stale so whatever shows it asks again. */
export function invalidateAll(client: QueryClient, keys: readonly string[]) {
  for (const key of keys) void client.invalidateQueries({ queryKey: [key] });
}
