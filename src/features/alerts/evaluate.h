// The alert evaluation: after every wallet sync and every saved-address check, one pass over what those
// stored records what the user should be told (a balance over its threshold, a paid receive address, a
// used saved address, a list running low) as alert events. It never reaches the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/sqlite.h"
#include "util/result.h"

namespace pelto::alerts {

// Every wallet's balance by the wallet balance rule, archived wallets included.
Result<std::unordered_map<std::string, int64_t>> wallet_balance_map(db::Connection& conn);

// Records what the latest writes call for, in one transaction; answers the number of events added.
// A database failure rolls back everything of this evaluation and answers SQLite's text.
Result<int64_t> evaluate_alerts(db::Connection& conn);

// "1,234,567" for 1234567, "-5" for -5; no locale involved.
std::string format_thousands(int64_t value);
// The address as messages show it: whole up to 16 characters, else its first 8, "…" and its last 6.
std::string shorten_address(std::string_view address);

}  // namespace pelto::alerts
