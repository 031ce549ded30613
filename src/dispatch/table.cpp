#include "dispatch/features.h"

namespace pelto {

std::vector<std::vector<Command>> feature_tables() {
  return {
      settings_commands(),
      vault_commands(),
      wallets_commands(),
      nodes_commands(),
      sync_commands(),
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
