// One typed wrapper per preference and project-link command.
import { call } from "@/api/commands";
import type { ProjectLink } from "./commands";

export type * from "./commands";

/** Every stored preference as [key, value] pairs. */
export const getAllPreferences = () => call("get_all_preferences");
/** One stored preference, or null when it was never set. */
export const getPreference = (key: string) => call("get_preference", { key });
export const setPreference = (key: string, value: string) => call("set_preference", { key, value });
export const openProjectLink = (which: ProjectLink | string) => call("open_project_link", { which });
