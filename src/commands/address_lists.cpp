#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_address_lists_commands() {}

}  // namespace pelto
