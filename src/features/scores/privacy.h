// The privacy score: five factors over the addresses, coins and transactions of active wallets.
#pragma once

#include <cstdint>

#include "db/sqlite.h"
#include "features/scores/report.h"
#include "util/result.h"

namespace pelto::scores {

struct PrivacyCounts {
  int64_t used_addresses = 0;
  int64_t reused_addresses = 0;
  int64_t unspent_coins = 0;
  int64_t unspent_change_coins = 0;
  int64_t transactions = 0;
  int64_t kyc_transactions = 0;
  int64_t spends = 0;                      // transactions that spent a coin of the wallet
  int64_t spends_with_unspent_change = 0;  // of those, the ones whose change output is still unspent
  int64_t consolidations = 0;
};

// Reads the counts on one connection; fails with the database's message, except that the change and
// consolidation counts read 0 when their statements fail.
Result<PrivacyCounts> gather_privacy_counts(db::Connection& conn);

// Pure: the report for these counts.
ScoreReport score_privacy(const PrivacyCounts& counts);

}  // namespace pelto::scores
