#include "commands/registry.h"

#include <mutex>

namespace pelto {

void register_all_commands() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_preferences_commands();
    register_links_commands();
    register_vault_commands();
    register_autolock_commands();
    register_backup_commands();
    register_wallets_commands();
    register_receive_commands();
    register_node_commands();
    register_sync_commands();
    register_node_status_commands();
    register_explorer_commands();
    register_coins_commands();
    register_scoring_commands();
    register_alerts_commands();
    register_address_lists_commands();
    register_inheritance_commands();
  });
}

}  // namespace pelto
