// The settings' commands: preferences and project links: name, run mode and handler of each.
#include "dispatch/features.h"
#include "features/settings/handlers.h"

namespace pelto {

std::vector<Command> settings_commands() {
  return {
      {"get_preference", RunMode::Sync, get_preference},
      {"set_preference", RunMode::Sync, set_preference},
      {"get_all_preferences", RunMode::Sync, get_all_preferences},
      {"open_project_link", RunMode::Sync, open_project_link},
  };
}

}  // namespace pelto
