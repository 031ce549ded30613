#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_scoring_commands() {}

}  // namespace pelto
