// The handlers of the node, explorer and fee commands, each in the file of what it does; their entries are in
// commands.cpp.
#pragma once

#include "dispatch/dispatcher.h"

namespace pelto {

// configs.cpp
Outcome list_node_configs(AppState& state, Args& args);
Outcome add_node_config(AppState& state, Args& args);
Outcome update_node_config(AppState& state, Args& args);
Outcome archive_node_config(AppState& state, Args& args);
Outcome set_primary_node(AppState& state, Args& args);
// status.cpp
Outcome get_node_status(AppState& state, Args& args);
Outcome test_node_connection(AppState& state, Args& args);
Outcome get_fee_estimates(AppState& state, Args& args);
// explorer.cpp
Outcome get_explorer_settings(AppState& state, Args& args);
Outcome save_explorer_settings(AppState& state, Args& args);
Outcome explorer_lookup_address(AppState& state, Args& args);
Outcome get_explorer_height(AppState& state, Args& args);

}  // namespace pelto
