#include "dispatch/features.h"

namespace pelto {

std::vector<std::vector<Command>> feature_tables() {
  return {
      preferences_commands(),
      links_commands(),
      vault_commands(),
      autolock_commands(),
      wallets_commands(),
      node_commands(),
      sync_commands(),
      node_status_commands(),
      explorer_commands(),
      backup_commands(),
      coins_commands(),
      scores_commands(),
      inheritance_commands(),
      spending_commands(),
      receive_commands(),
      alerts_commands(),
      address_lists_commands(),
  };
}

}  // namespace pelto
