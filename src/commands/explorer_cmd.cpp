#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_explorer_commands() {}

}  // namespace pelto
