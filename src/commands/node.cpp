#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_node_commands() {}

}  // namespace pelto
