// The handlers of the preference and project-link commands, each in the file of what it does; their entries are in
// commands.cpp.
#pragma once

#include "dispatch/dispatcher.h"

namespace pelto {

// preferences.cpp
Outcome get_preference(AppState& state, Args& args);
Outcome set_preference(AppState& state, Args& args);
Outcome get_all_preferences(AppState& state, Args& args);
// links.cpp
Outcome open_project_link(AppState& state, Args& args);

}  // namespace pelto
