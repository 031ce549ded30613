// Set-up shared by the benchmarks: a fresh temporary folder, and a database in one, filled once and held
// by an application state.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "db/pool.h"
#include "state.h"

namespace {

// A new folder under the system's temporary folder; the run stops when none can be made.
inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelto-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Stops the run when a set-up step failed.
inline void must(const pelto::Status& status) {
  if (!status.ok()) std::abort();
}

// A database in a new temporary folder, filled by `fill` in one transaction, behind an application
// state; the folder goes with it.
struct BenchDb {
  std::filesystem::path dir;
  std::shared_ptr<pelto::db::DbPool> pool;
  std::unique_ptr<pelto::AppState> state;

  explicit BenchDb(const std::function<void(pelto::db::Connection&)>& fill) : dir(make_temp_dir()) {
    auto opened = pelto::db::open_database(dir);
    if (!opened.ok()) std::abort();
    pool = *opened;
    {
      auto conn = pool->get();
      if (!conn.ok()) std::abort();
      must((*conn)->exec("BEGIN"));
      fill(conn->get());
      must((*conn)->exec("COMMIT"));
    }
    state = std::make_unique<pelto::AppState>();
    state->put_pool(pool);
  }
  ~BenchDb() {
    state.reset();
    pool.reset();
    std::filesystem::remove_all(dir);
  }
  BenchDb(const BenchDb&) = delete;
  BenchDb& operator=(const BenchDb&) = delete;
};

}  // namespace
