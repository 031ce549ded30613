#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_backup_commands() {}

}  // namespace pelto
