#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_preferences_commands() {}

}  // namespace pelto
