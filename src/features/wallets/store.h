// The wallets' tables (wallets, addresses): the writes other features make go through here. The address
// writes run inside the caller's transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto {

// Stamps the wallet's last_synced_at with the database's clock (UTC, milliseconds, "Z").
Status mark_wallet_synced(db::Connection& conn, std::string_view wallet_id);

// An address row as a write found or made it.
struct StoredAddress {
  std::string id;
  bool inserted = false;  // true when this write made the row
};

// Adds the one address an address wallet watches, not yet used, under a new id.
Status add_watched_address(db::Connection& conn, std::string_view wallet_id, std::string_view address);

// The wallet's row for `address`, added (not yet used, no derivation) when it has none.
Result<StoredAddress> find_or_add_watched_address(db::Connection& conn, std::string_view wallet_id,
                                                  std::string_view address);

// A derived address a scan saw paid: marks its row used, or adds it used at keychain/index
// (keychain 1 is the change keychain, "internal"; any other is "external").
Result<StoredAddress> store_scanned_address(db::Connection& conn, std::string_view wallet_id, std::string_view address,
                                            int keychain, uint32_t index);

// Marks the address row used and stamps when it was last seen.
Status mark_address_used(db::Connection& conn, std::string_view address_id);

}  // namespace pelto
