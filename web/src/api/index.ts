// The API layer: one function per command the page calls, grouped by family.
export * from "./call";
export * from "./preferences";
export * from "./vault";
export * from "./wallets";
export * from "./node";
export * from "./coins";
export * from "./scores";
export * from "./alerts";
export * from "./inheritance";
export * from "./queryKeys";
