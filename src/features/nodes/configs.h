// Node configurations: the saved Electrum servers and Bitcoin Core nodes (table node_configs), as every
// reader sees them. The sealed RPC password never leaves this module's table row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto {

struct NodeConfig {
  std::string id;
  std::string kind;  // "electrum" or "bitcoin_core_rpc"
  std::string label;
  std::string host;
  int64_t port = 0;
  std::optional<std::string> rpc_user;
  std::optional<std::string> cookie_path;
  bool use_tls = false;
  bool use_tor = false;
  bool enabled = true;
  bool is_default = false;
  std::optional<std::string> last_connected_at;
  bool third_party = false;  // an Electrum host that is neither this computer nor a private network
};

// One row of "SELECT * FROM node_configs ...", read by column name. A column of an unexpected type
// fails with the database error's text.
Result<NodeConfig> map_node_config_row(const db::Statement& row);
// "SELECT * FROM node_configs WHERE id = ?1"; no row gives "Query returned no rows".
Result<NodeConfig> load_node_config(db::Connection& conn, std::string_view id);
// The enabled configurations, each kind's default first, then oldest first. The sealed password column is
// not read.
Result<std::vector<NodeConfig>> list_enabled_node_configs(db::Connection& conn);
// The thirteen keys, in order.
Json write_node_config(const NodeConfig& config);
// Refuses TLS for Bitcoin Core RPC connections.
Status check_node_tls(std::string_view kind, bool use_tls);
// "vault is locked — unlock it before storing RPC credentials".
const char* rpc_vault_locked_error();

}  // namespace pelto
