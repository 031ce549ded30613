// The privacy dashboard: plain facts about the coins held now (script mix, reused addresses, how
// fragmented or concentrated the holding is) and which Electrum server learns the addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/result.h"

namespace pelto::scores {

// One unspent coin of an active wallet: its address text (none when the coin has no address row), its
// amount (negative stored amounts read as 0) and its outpoint ("txid:vout"; the same coin watched by two
// wallets comes twice with one outpoint).
struct DashboardCoin {
  std::optional<std::string> address;
  uint64_t amount_sats = 0;
  std::string outpoint;
};

// Pure: the coin sections of the dashboard (utxo_count through consolidation) for these coins. Reuse counts
// each address's distinct outpoints, so one coin seen from two wallets never makes its address reused.
Json dashboard_coin_sections(const std::vector<DashboardCoin>& coins);

// The whole answer of get_privacy_dashboard, read on one connection.
Result<Json> privacy_dashboard(db::Connection& conn);

}  // namespace pelto::scores
