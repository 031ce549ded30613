#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_wallets_commands() {}

}  // namespace pelto
