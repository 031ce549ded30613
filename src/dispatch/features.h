// The command tables of the features, joined by the dispatcher. A feature that lands adds its table here
// and in feature_tables() (dispatch/table.cpp), and takes its names off the list in dispatch/not_built.cpp.
#pragma once

#include <vector>

#include "dispatch/dispatcher.h"

namespace pelto {

std::vector<Command> settings_commands();
std::vector<Command> vault_commands();
std::vector<Command> wallets_commands();
std::vector<Command> nodes_commands();
std::vector<Command> sync_commands();
std::vector<Command> backup_commands();
std::vector<Command> coins_commands();
std::vector<Command> scores_commands();
std::vector<Command> inheritance_commands();
std::vector<Command> spending_commands();
std::vector<Command> receive_commands();
std::vector<Command> alerts_commands();
std::vector<Command> address_lists_commands();

// Every feature's table, in the order above.
std::vector<std::vector<Command>> feature_tables();

}  // namespace pelto
