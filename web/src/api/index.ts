// The loosely typed wrappers of commands whose feature has not landed yet, grouped by family. A landed
// feature's wrappers are typed by the command map (api/commands.ts) and live in features/<feature>/api.ts.
export * from "./call";
export * from "./coins";
export * from "./queryKeys";
