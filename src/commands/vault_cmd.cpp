#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_vault_commands() {}

}  // namespace pelto
