import { call } from "./call";

/** Every stored preference as [key, value] pairs. */
export const getAllPreferences = () => call<[string, string][]>("get_all_preferences");
/** One stored preference, or null when it was never set. */
export const getPreference = (key: string) => call<string | null>("get_preference", { key });
export const setPreference = (key: string, value: string) => call<null>("set_preference", { key, value });

/** The project's web pages the application opens in the user's browser. */
export type ProjectLink = "source" | "support" | "security" | "help_import";
export const openProjectLink = (which: ProjectLink | string) => call<null>("open_project_link", { which });
