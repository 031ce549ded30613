// The security score: seven factors over the wallets, the reported security configuration and the
// recovery-test status.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.h"
#include "features/scores/report.h"
#include "util/result.h"

namespace pelto::scores {

struct SecurityCounts {
  int64_t wallets = 0;
  // Active multisig vaults and pasted descriptors that take two or more signatures, whatever their custody.
  int64_t multisig_wallets = 0;
  // Active cold-storage wallets that are neither.
  int64_t single_sig_cold_wallets = 0;
  int64_t passphrase_rows = 0;
  int64_t hardware_rows = 0;
  int64_t firmware_rows = 0;
  int64_t backup_locations = 0;
  int64_t tested_backup_rows = 0;
  int64_t exchange_wallets = 0;
  int64_t hardware_key_exchange_wallets = 0;
  std::string inheritance_test_status = "never_tested";
};

// Reads the counts on one connection; fails with the database's message. The recovery-test status never
// fails: no tested configuration, or any read error, reads "never_tested".
Result<SecurityCounts> gather_security_counts(db::Connection& conn);

// Pure: the report for these counts.
ScoreReport score_security(const SecurityCounts& counts);

}  // namespace pelto::scores
