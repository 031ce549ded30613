#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/pool.h"
#include "runtime/working_files.h"
#include "state.h"
#include "support/temp_dir.h"

namespace pelto::db {
namespace {

using namespace std::chrono_literals;
using pelto::testing::TempDir;

// How many of this process's open files are the given file.
int open_handles_to(const std::filesystem::path& file) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == file) ++n;
  }
  return n;
}

TEST(Pool, OpeningNewFoldersAgainAndAgainNeverFails) {
  TempDir tmp;
  for (int i = 0; i < 30; ++i) {
    auto dir = tmp / ("data" + std::to_string(i));
    for (int again = 0; again < 2; ++again) {
      auto pool = open_database(dir);
      ASSERT_TRUE(pool.ok()) << i << ": " << pool.error();
      EXPECT_EQ((*pool)->live_connections(), 8u);
    }
  }
}

TEST(Pool, NinthBorrowerWaitsThenTimesOut) {
  TempDir tmp;
  PoolSettings settings;
  settings.wait = 200ms;
  auto pool = open_database(tmp.path(), settings);
  ASSERT_TRUE(pool.ok()) << pool.error();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 8; ++i) held.push_back(std::move((*pool)->get()).value());

  auto started = std::chrono::steady_clock::now();
  auto ninth = (*pool)->get();
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(ninth.ok());
  EXPECT_EQ(ninth.error(), "timed out waiting for connection");
  EXPECT_GE(waited, 200ms);

  // A connection given back in the meantime serves the waiting borrower.
  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    held.pop_back();
  });
  auto served = (*pool)->get(5000ms);
  release.join();
  EXPECT_TRUE(served.ok());
}

// A connection left inside a transaction it could not end is closed, never lent again: its writes are
// rolled back and a waiting borrower gets a fresh connection in its place.
TEST(Pool, ADiscardedConnectionIsClosedAndReplaced) {
  TempDir tmp;
  PoolSettings settings;
  settings.wait = 2000ms;
  auto pool = open_database(tmp.path(), settings);
  ASSERT_TRUE(pool.ok()) << pool.error();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 8; ++i) held.push_back(std::move((*pool)->get()).value());
  ASSERT_TRUE(held[0]->exec("SAVEPOINT stuck; INSERT INTO preferences (key, value) VALUES ('k', 'v')").ok());
  held[0].discard();
  EXPECT_EQ((*pool)->live_connections(), 7u);
  auto fresh = (*pool)->get();
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_NE(sqlite3_get_autocommit((*fresh)->raw()), 0);
  auto count = (*fresh)->prepare("SELECT COUNT(*) FROM preferences WHERE key = 'k'");
  ASSERT_TRUE(count.ok() && *count->step());
  EXPECT_EQ(count->column_int(0), 0);
}

TEST(Pool, FileLockedByAnotherWriterTimesOutWithSqlitesText) {
  TempDir tmp;
  auto blocker = Connection::open((tmp / "pelto.db").string());
  ASSERT_TRUE(blocker.ok());
  ASSERT_TRUE((*blocker)->exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);").ok());

  PoolSettings settings;
  settings.wait = 300ms;
  settings.busy_timeout = 20ms;
  auto pool = open_database(tmp.path(), settings);
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "pool error: timed out waiting for connection: database is locked");
}

TEST(Pool, ReleasingTheLastHandleClosesTheFile) {
  TempDir tmp;
  auto file = std::filesystem::canonical(tmp.path()) / "pelto.db";
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_GE(open_handles_to(file), 8);
  pool = fail("released");
  EXPECT_EQ(open_handles_to(file), 0);
}

TEST(Pool, ForeignKeysAreOnForEveryConnection) {
  TempDir tmp;
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok());
  std::vector<PooledConnection> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::move((*pool)->get()).value());
    auto done = held.back()->exec("INSERT INTO addresses (id, wallet_id, address) VALUES ('a', 'missing', 'x')");
    EXPECT_EQ(done.ok() ? "" : done.error(), "FOREIGN KEY constraint failed") << i;
  }
}

// The preferences that a copy of pelto.db alone holds, without the files SQLite keeps beside it.
std::vector<std::string> keys_in_file_alone(const TempDir& tmp) {
  auto alone = tmp / "alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(tmp / "pelto.db", alone / "pelto.db", std::filesystem::copy_options::overwrite_existing);
  auto conn = Connection::open((alone / "pelto.db").string());
  if (!conn.ok()) return {"cannot open: " + conn.error()};
  auto stmt = (*conn)->prepare("SELECT key FROM preferences ORDER BY key");
  if (!stmt.ok()) return {"cannot read: " + stmt.error()};
  std::vector<std::string> keys;
  while (*stmt->step()) keys.push_back(stmt->column_text(0));
  return keys;
}

Status insert_key(Connection& conn, const std::string& key) {
  return conn.exec("INSERT INTO preferences (key, value) VALUES ('" + key + "', 'v')");
}

// Commits the key `committed`, then opens a write of the key `writing` that is left uncommitted.
Status commit_then_start_writing(Connection& conn, const std::string& committed, const std::string& writing) {
  PELTO_CHECK(insert_key(conn, committed));
  PELTO_CHECK(conn.exec("BEGIN IMMEDIATE"));
  return insert_key(conn, writing);
}

TEST(PoolClosingForExit, WithNothingBorrowedTheLogIsFoldedAndItsFilesGo) {
  TempDir tmp;
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  ASSERT_TRUE(insert_key(*std::move((*pool)->get()).value(), "committed").ok());
  ASSERT_TRUE(std::filesystem::exists(tmp / "pelto.db-wal"));

  EXPECT_TRUE((*pool)->close_for_exit(3000ms));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pelto.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pelto.db-shm"));
  EXPECT_EQ(keys_in_file_alone(tmp), std::vector<std::string>{"committed"});
  EXPECT_EQ((*pool)->live_connections(), 0u);
  EXPECT_EQ((*pool)->get().error(), "the database has been closed");
}

// A sync holds its connection for as long as its server takes: the close does not wait for it. A write it
// commits while the close waits is in the file; nothing commits after the fold.
TEST(PoolClosingForExit, ACommandStillHoldingAConnectionIsNotWaitedFor) {
  TempDir tmp;
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto sync = std::move((*pool)->get()).value();
  ASSERT_TRUE(commit_then_start_writing(*sync, "before", "during").ok());
  std::thread writer([&] {
    while ((*pool)->get().ok()) std::this_thread::yield();  // until the close has begun
    EXPECT_TRUE(sync->exec("COMMIT").ok());
  });

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE((*pool)->close_for_exit(1500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5000ms);
  writer.join();
  EXPECT_EQ(keys_in_file_alone(tmp), (std::vector<std::string>{"before", "during"}));
  sqlite3_busy_timeout(sync->raw(), 100);
  auto after = insert_key(*sync, "after");
  EXPECT_EQ(after.ok() ? "" : after.error(), "database is locked");
}

// A write that does not commit within the bound stays out of the file, as after a crash.
TEST(PoolClosingForExit, AWriteThatOutlastsTheBoundStaysOut) {
  TempDir tmp;
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto sync = std::move((*pool)->get()).value();
  ASSERT_TRUE(commit_then_start_writing(*sync, "committed", "unfinished").ok());

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE((*pool)->close_for_exit(600ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4000ms);
  EXPECT_EQ(keys_in_file_alone(tmp), std::vector<std::string>{"committed"});
  EXPECT_TRUE(sync->exec("ROLLBACK").ok());
}

TEST(AppStateSlots, EmptySlotsAndTakingThePoolOut) {
  TempDir tmp;
  AppState state;
  EXPECT_EQ(state.app_data_dir().error(), "app data dir not set");
  EXPECT_EQ(state.pool_from_state().error(), kNoDatabaseText);
  EXPECT_EQ(state.connection_from_state().error(), kNoDatabaseText);
  EXPECT_EQ(state.vault_from_state().error(), "vault not initialized");
  EXPECT_TRUE(state.sync_lock_from_state());
  EXPECT_TRUE(state.auto_lock_tracker());

  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok());
  state.put_pool(*pool);
  pool = fail("only the state holds it now");
  auto cloned = state.pool_from_state();
  ASSERT_TRUE(cloned.ok());
  auto conn = state.connection_from_state();
  ASSERT_TRUE(conn.ok());

  // Taken out for good: new callers are refused, those that cloned it go on.
  auto taken = state.take_pool();
  EXPECT_EQ(state.connection_from_state().error(), kNoDatabaseText);
  EXPECT_TRUE((*conn)->exec("SELECT 1").ok());
  EXPECT_TRUE((*cloned)->get().ok());
}

// While a restore or an erase has the pool out, a caller waits for the one put back; a reopen that failed
// and the process's end are answered in words of their own, and a pool put back after the end is dropped.
TEST(AppStateSlots, ACallerWaitsForThePoolARestorePutsBack) {
  TempDir tmp;
  AppState state;
  state.put_pool(*open_database(tmp.path()));

  state.take_pool_to_replace();
  auto waiting = std::async(std::launch::async, [&] { return state.pool_from_state(); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "answered with the database out";
  auto back = *open_database(tmp.path());
  state.put_pool(back);
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready) << "still waiting once the database was put back";
  {
    auto got = waiting.get();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, back);
  }

  state.take_pool_to_replace();
  waiting = std::async(std::launch::async, [&] { return state.pool_from_state(); });
  state.pool_not_reopened("io error: disk full");
  EXPECT_EQ(waiting.get().error(),
            "Pelto could not open its database again (io error: disk full); close Pelto and start it again");

  state.put_pool(back);
  state.take_pool_to_replace();
  waiting = std::async(std::launch::async, [&] { return state.pool_from_state(); });
  EXPECT_EQ(state.take_pool_at_exit(), nullptr);
  EXPECT_EQ(waiting.get().error(), kProcessEndingText);
  std::weak_ptr<DbPool> late = back;
  state.put_pool(std::move(back));
  EXPECT_TRUE(late.expired()) << "a pool put back after the end is kept";
  EXPECT_EQ(state.connection_from_state().error(), kProcessEndingText);
}

}  // namespace
}  // namespace pelto::db
