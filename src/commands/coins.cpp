#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_coins_commands() {}

}  // namespace pelto
