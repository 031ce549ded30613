// Each command family plugs its handlers in here, once, before the first invocation.
#pragma once

namespace pelto {
void register_preferences_commands();
void register_links_commands();
void register_vault_commands();
void register_autolock_commands();
void register_backup_commands();
void register_wallets_commands();
void register_receive_commands();
void register_node_commands();
void register_sync_commands();
void register_node_status_commands();
void register_explorer_commands();
void register_coins_commands();
void register_scoring_commands();
void register_alerts_commands();
void register_address_lists_commands();
void register_inheritance_commands();

// Calls every register_*_commands function (once per process).
void register_all_commands();
}  // namespace pelto
