// The security configuration: one row per wallet (made when the wallet is created) and one global row.
// This feature is the only writer of `security_config`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::scores {

// Fields to change; absent fields leave their column as it is.
struct SecurityConfigPatch {
  std::optional<std::string> wallet_id;  // absent: the global row
  std::optional<std::string> hardware_wallet_model;
  std::optional<bool> firmware_up_to_date;
  std::optional<bool> passphrase_enabled;
  std::optional<int64_t> geographic_redundancy_locations;
  std::optional<bool> backup_tested;
  std::optional<std::string> exchange_2fa_type;
};

// Finds the row of the patch's wallet (creating the global row when none exists yet), applies the present
// fields and answers the stored row as JSON. One BEGIN IMMEDIATE transaction: a failure writes nothing.
Result<Json> update_security_config(db::Connection& conn, const SecurityConfigPatch& patch);

// Makes the security configuration row of a wallet being created (every other column at its default).
// Runs inside the caller's transaction.
Status create_wallet_security_config(db::Connection& conn, const std::string& wallet_id, bool is_multisig);

// The row with this id as JSON, keys in record order.
Result<Json> read_security_config(db::Connection& conn, const std::string& id);

}  // namespace pelto::scores
