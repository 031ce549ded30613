#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_alerts_commands() {}

}  // namespace pelto
