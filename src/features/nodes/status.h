// What the user's node and Electrum server report right now, shared by the node status, the connection
// test, the fee estimates and the health score.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "features/nodes/configs.h"
#include "db/sqlite.h"
#include "rpc/bitcoin_core.h"
#include "electrum/client.h"
#include "state.h"
#include "util/json.h"

namespace pelto {

// What became of a configuration's saved RPC password.
enum class SavedPassword {
  None,        // none saved
  Opened,      // opened with the vault key
  VaultLocked, // saved, but the vault is locked (or missing), so the connection goes without it
  Unopenable,  // saved, but it does not open (damaged, or sealed under another key)
};

struct NodeCredentials {
  rpc::NodeConnection connection;
  SavedPassword password = SavedPassword::None;
};

// The connection settings of a saved Bitcoin Core configuration, opening its sealed password when the
// vault is unlocked. Never fails: a password that cannot be opened is left out and `password` says why.
NodeCredentials load_node_credentials_checked(const AppState& state, db::Connection& conn, const NodeConfig& config);
// The same, without the reason.
rpc::NodeConnection load_node_credentials(const AppState& state, db::Connection& conn, const NodeConfig& config);

struct ElectrumStatus {
  std::string server_version;
  std::string protocol_version;
  uint32_t tip_height = 0;
};
Json electrum_status_json(const ElectrumStatus& status);

// One probe's outcome: not probed (monostate), the status, or an error text.
template <class T>
using ProbeOutcome = std::variant<std::monostate, T, std::string>;

struct ProbeResults {
  ProbeOutcome<rpc::CoreStatus> core;
  ProbeOutcome<ElectrumStatus> electrum;
};

inline constexpr const char* kProbeLate = "node did not answer in time";

// Probes the node and the Electrum server at the same time on two short-lived threads and waits for
// both until one deadline, 5 seconds after the start; a late probe counts as "node did not answer in
// time" and is left to finish on its own.
ProbeResults probe_nodes(std::optional<rpc::NodeConnection> core, std::optional<rpc::ElectrumServer> electrum);

// The connection settings of the Bitcoin Core node that status and fees use: the primary enabled one,
// else the oldest enabled one; none when there is none or it cannot be read.
std::optional<NodeConfig> chosen_core_config(db::Connection& conn);

}  // namespace pelto
