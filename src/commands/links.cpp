#include "commands/dispatcher.h"
#include "commands/registry.h"

namespace pelto {

void register_links_commands() {}

}  // namespace pelto
