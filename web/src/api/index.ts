// The API layer: the typed `call` and command map (commands.ts), the argument helper (call.ts) and the
// query keys the pages share. Each feature's wrappers live in features/<feature>/api.ts.
export * from "./call";
export * from "./queryKeys";
