// The node commands: saved servers, status, fee estimates and the block explorer: name, run mode and handler of each.
#include "dispatch/features.h"
#include "features/nodes/handlers.h"

namespace pelto {

std::vector<Command> nodes_commands() {
  return {
      {"list_node_configs", RunMode::Sync, list_node_configs},
      {"add_node_config", RunMode::Inline, add_node_config},
      {"update_node_config", RunMode::Inline, update_node_config},
      {"archive_node_config", RunMode::Sync, archive_node_config},
      {"set_primary_node", RunMode::Sync, set_primary_node},
      {"get_node_status", RunMode::Async, get_node_status},
      {"test_node_connection", RunMode::Async, test_node_connection},
      {"get_fee_estimates", RunMode::Async, get_fee_estimates},
      {"get_explorer_settings", RunMode::Sync, get_explorer_settings},
      {"save_explorer_settings", RunMode::Sync, save_explorer_settings},
      {"explorer_lookup_address", RunMode::Async, explorer_lookup_address},
      {"get_explorer_height", RunMode::Async, get_explorer_height},
  };
}

}  // namespace pelto
