// The preference and project-link commands: the typed map joined in api/commands.ts.
import type { NoArgs } from "@/api/commands";

/** The project's web pages the application opens in the user's browser. */
export type ProjectLink = "source" | "support" | "security" | "help_import";

export interface SettingsCommands {
  /** Every stored preference as [key, value] pairs. */
  get_all_preferences: { args: NoArgs; answer: [string, string][] };
  /** One stored preference, or null when it was never set. */
  get_preference: { args: { key: string }; answer: string | null };
  set_preference: { args: { key: string; value: string }; answer: null };
  open_project_link: { args: { which: ProjectLink | string }; answer: null };
}
