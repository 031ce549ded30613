// The node configurations' table (node_configs) as other features read it.
#pragma once

#include <optional>

#include "db/sqlite.h"
#include "electrum/client.h"
#include "util/result.h"

namespace pelto {

// The first enabled Electrum configuration, primary first, then oldest; none when there is no such
// row. A database failure answers SQLite's own text.
Result<std::optional<rpc::ElectrumServer>> default_electrum_server(db::Connection& conn);

}  // namespace pelto
