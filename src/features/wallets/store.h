// The wallets' table (wallets): the writes other features make go through here.
#pragma once

#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto {

// Stamps the wallet's last_synced_at with the database's clock (UTC, milliseconds, "Z").
Status mark_wallet_synced(db::Connection& conn, std::string_view wallet_id);

}  // namespace pelto
