#include "dispatch/dispatcher.h"

namespace pelto {

// Commands of the protocol whose feature has not landed: they answer "{name} is not built yet" rather
// than "unknown command". The list shrinks as features land.
const std::vector<CommandSpec>& commands_not_built() {
  static const std::vector<CommandSpec> kNotBuilt = {
    {"list_alerts", RunMode::Sync},
    {"mark_alerts_read", RunMode::Sync},
    {"list_balance_alerts", RunMode::Sync},
    {"set_balance_alert", RunMode::Sync},
    {"list_address_lists", RunMode::Sync},
    {"create_address_list", RunMode::Sync},
    {"update_address_list", RunMode::Sync},
    {"delete_address_list", RunMode::Sync},
    {"add_saved_addresses", RunMode::Sync},
    {"give_out_next_address", RunMode::Sync},
    {"set_saved_checked", RunMode::Sync},
    {"update_saved_address", RunMode::Sync},
    {"delete_saved_address", RunMode::Sync},
    {"check_address_lists", RunMode::Async},
  };
  return kNotBuilt;
}

}  // namespace pelto
