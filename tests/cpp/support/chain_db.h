// A real database in a temporary folder for the chain-access tests, with an AppState around it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/pool.h"
#include "state.h"

namespace pelto::test {

struct ChainDb {
  std::filesystem::path dir;
  std::shared_ptr<db::DbPool> pool;
  std::unique_ptr<AppState> state;

  // Opens (and migrates) a new database in a fresh temporary folder; fails the test on error.
  static std::unique_ptr<ChainDb> open();
  ~ChainDb();

  db::PooledConnection conn();
  // Adds an Electrum configuration directly (enabled, primary as given); answers its id.
  std::string add_electrum(const std::string& host, uint16_t port, bool use_tls, bool is_default = false,
                           const std::string& created_at = "");
};

}  // namespace pelto::test
