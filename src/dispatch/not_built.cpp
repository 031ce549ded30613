#include "dispatch/dispatcher.h"

namespace pelto {

// Commands of the protocol whose feature has not landed: they answer "{name} is not built yet" rather
// than "unknown command". The list shrinks as features land.
const std::vector<CommandEntry>& commands_not_built() {
  static const std::vector<CommandEntry> kNotBuilt = {
  };
  return kNotBuilt;
}

}  // namespace pelto
