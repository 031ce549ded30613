#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_inheritance_commands() {}

}  // namespace pelto
