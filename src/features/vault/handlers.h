// The handlers of the auto-lock commands (the vault's own are in commands.cpp), each in the file of what it does;
// their entries are in commands.cpp.
#pragma once

#include "dispatch/dispatcher.h"

namespace pelto {

// autolock.cpp
Outcome vault_touch(AppState& state, Args& args);
Outcome vault_app_hidden(AppState& state, Args& args);
Outcome get_auto_lock(AppState& state, Args& args);
Outcome set_auto_lock(AppState& state, Args& args);

}  // namespace pelto
