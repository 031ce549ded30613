#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_sync_commands() {}

}  // namespace pelto
