#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_receive_commands() {}

}  // namespace pelto
