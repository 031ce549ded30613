#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_autolock_commands() {}

}  // namespace pelto
