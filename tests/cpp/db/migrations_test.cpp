#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/migrations.h"
#include "db/pool.h"
#include "support/resident_memory.h"
#include "support/temp_dir.h"

namespace pelto::db {
namespace {

using pelto::testing::TempDir;

std::unique_ptr<Connection> open_raw(const std::filesystem::path& file) {
  auto conn = Connection::open(file.string());
  EXPECT_TRUE(conn.ok()) << conn.error();
  return std::move(conn).value();
}

std::vector<std::string> texts(Connection& conn, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << stmt.error();
  while (*stmt->step()) out.push_back(stmt->column_text(0));
  return out;
}

int64_t count(Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << stmt.error();
  EXPECT_TRUE(*stmt->step());
  return stmt->column_int(0);
}

const std::set<std::string> kAllTables = {
    "wallets", "multisig_configs", "multisig_cosigners", "addresses", "utxos", "transactions", "labels",
    "security_config", "recovery_contacts", "inheritance_configs", "inheritance_contact_links",
    "health_score_snapshots", "node_configs", "lightning_channels", "preferences", "db_meta", "backup_log",
    "wallet_snapshots", "receive_addresses", "address_lists", "saved_addresses", "balance_alerts", "alert_events"};

std::vector<std::string> schema_of(Connection& conn) {
  return texts(conn, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name");
}

// A database file made by the first five steps, the way an older release left it, with some rows in it.
void make_version_5(const std::filesystem::path& dir) {
  auto conn = open_raw(dir / "pelto.db");
  ASSERT_TRUE(migrate(*conn, 5).ok());
  ASSERT_TRUE(conn->exec(R"(
    INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w1', 'Cold', 'cold_storage', 'xpub');
    INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) VALUES ('u1', 'w1', 'aa', 0, 5000);
    INSERT INTO node_configs (id, kind, label, host, port, use_tls) VALUES
      ('core', 'bitcoin_core_rpc', 'Core', '127.0.0.1', 8332, 1),
      ('el', 'electrum', 'Electrum', '127.0.0.1', 50002, 1);
    INSERT INTO wallet_snapshots (wallet_id, balance_sats, as_of) VALUES ('w1', 5000, '2024-01-01');)")
                  .ok());
}

TEST(Migrations, NewFolderGetsEveryTableAtTheCurrentVersion) {
  TempDir tmp;
  auto pool = open_database(tmp / "nested" / "data");
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto conn = (*pool)->get();
  ASSERT_TRUE(conn.ok());
  EXPECT_EQ(*schema_version(**conn), 9);
  auto tables = texts(**conn, "SELECT name FROM sqlite_master WHERE type = 'table'");
  EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), kAllTables);
  EXPECT_EQ(tables.size(), 23u);
  EXPECT_EQ(texts(**conn, "SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')").size(), 0u);
}

TEST(Migrations, DatabaseFilesAreOwnerOnly) {
  TempDir tmp;
  auto dir = tmp / "data";
  auto pool = open_database(dir);
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir), 0700u);
  for (const char* name : {"pelto.db", "pelto.db-wal", "pelto.db-shm"}) EXPECT_EQ(mode(dir / name), 0600u) << name;
}

TEST(Migrations, NewerFileIsRefusedAndLeftByteForByte) {
  TempDir tmp;
  auto file = tmp / "pelto.db";
  {
    auto conn = open_raw(file);
    ASSERT_TRUE(conn->exec("CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = 10;").ok());
  }
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  std::string before = pelto::testing::read_all(file);

  auto pool = open_database(tmp.path());
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(),
            "migration error: the database's migration number 10 is too high: this release knows migrations up to 9");
  EXPECT_EQ(pelto::testing::read_all(file), before);
  EXPECT_FALSE(std::filesystem::exists(tmp / "pelto.db-wal"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The runner on its own refuses it too, without a write.
  auto conn = open_raw(file);
  EXPECT_FALSE(migrate(*conn).ok());
  EXPECT_EQ(*schema_version(*conn), 10);
}

TEST(Migrations, UpgradeFromVersionFiveRunsTheLaterStepsAndKeepsRows) {
  TempDir tmp;
  make_version_5(tmp.path());
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto conn = (*pool)->get();
  ASSERT_TRUE(conn.ok());
  EXPECT_EQ(*schema_version(**conn), 9);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM wallets WHERE id = 'w1' AND name = 'Cold'"), 1);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM utxos WHERE acquisition_note IS NULL AND unseen_since IS NULL"), 1);
  EXPECT_EQ(count(**conn, "SELECT use_tls FROM node_configs WHERE id = 'core'"), 0);
  EXPECT_EQ(count(**conn, "SELECT use_tls FROM node_configs WHERE id = 'el'"), 1);
  EXPECT_EQ(count(**conn, "SELECT balance_sats FROM wallet_snapshots"), 5000);

  // The upgraded schema is exactly the one a new file gets.
  TempDir fresh;
  auto fresh_pool = open_database(fresh.path());
  ASSERT_TRUE(fresh_pool.ok());
  auto fresh_conn = (*fresh_pool)->get();
  EXPECT_EQ(schema_of(**conn), schema_of(**fresh_conn));
}

TEST(Migrations, TheCurrentSchemaIsReachedFromEveryVersion) {
  TempDir tmp;
  for (int from = 0; from <= kSchemaVersion; ++from) {
    auto conn = open_raw(tmp / ("v" + std::to_string(from) + ".db"));
    ASSERT_TRUE(migrate(*conn, from).ok());
    if (from < kSchemaVersion) {
      EXPECT_FALSE(check_current_schema(*conn).ok()) << from;
    }
    ASSERT_TRUE(migrate(*conn).ok());
    auto checked = check_current_schema(*conn);
    EXPECT_TRUE(checked.ok()) << from << ": " << checked.error();
  }
}

TEST(Migrations, TheSchemaCheckSetsSpacingAsideButNotMeaning) {
  // Each case rewrites the stored definition of `wallets` in place.
  struct Case {
    const char* name;
    std::string from, to;
    bool accepted;
  } cases[] = {
      {"other spacing and case", "id TEXT PRIMARY KEY,\n  name TEXT NOT NULL", "ID text   primary key ,NAME TEXT not null", true},
      {"default changed", "DEFAULT 'medium'", "DEFAULT 'high'", false},
      {"case of a quoted default", "DEFAULT 'medium'", "DEFAULT 'Medium'", false},
      {"check dropped", "CHECK (risk_level IN ('low', 'medium', 'high'))", "", false},
      {"not null dropped", "name TEXT NOT NULL", "name TEXT", false},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    auto file = tmp / (std::string(c.name) + ".db");
    {
      auto conn = open_raw(file);
      ASSERT_TRUE(migrate(*conn).ok());
      auto sql = texts(*conn, "SELECT sql FROM sqlite_master WHERE name = 'wallets'").at(0);
      ASSERT_NE(sql.find(c.from), std::string::npos) << c.name;
      sql.replace(sql.find(c.from), c.from.size(), c.to);
      ASSERT_TRUE(conn->exec("PRAGMA writable_schema = ON").ok());
      auto update = conn->prepare("UPDATE sqlite_master SET sql = ?1 WHERE name = 'wallets'");
      ASSERT_TRUE(update.ok() && update->bind(1, sql).run().ok()) << c.name;
    }
    auto conn = open_raw(file);
    auto checked = check_current_schema(*conn);
    EXPECT_EQ(checked.ok(), c.accepted) << c.name << ": " << (checked.ok() ? "" : checked.error());
  }
}

// SQLite reads a whole schema before the first comparison can be made, in time that grows with the square
// of its entries and in memory several times their text: the check reads a bounded schema only. Before,
// these files held it for minutes, or took hundreds of megabytes.
TEST(Migrations, TheSchemaCheckReadsNoMoreThanABoundedSchema) {
  struct Case {
    const char* name;
    const char* entries;  // what the file's schema gets beside the current one
  } cases[] = {
      {"300,000 views", "INSERT INTO sqlite_master WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                        "WHERE i < 300000) SELECT 'view', 'v' || i, 'v' || i, 0, 'CREATE VIEW v' || i || "
                        "' AS SELECT 1' FROM k"},
      {"a view of 40 MB", "INSERT INTO sqlite_master SELECT 'view', 'v', 'v', 0, 'CREATE VIEW v AS SELECT ''' || "
                          "hex(zeroblob(20000000)) || ''''"},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    auto file = tmp / (std::string(c.name) + ".db");
    {
      auto conn = open_raw(file);
      ASSERT_TRUE(migrate(*conn).ok());
      ASSERT_TRUE(conn->exec("PRAGMA writable_schema = ON").ok() && conn->exec(c.entries).ok()) << c.name;
    }
    // The making of the file freed heap that the check could reuse unseen: hand it back first.
    malloc_trim(0);
    auto conn = open_raw(file);
    ASSERT_TRUE(pelto::testing::reset_peak_memory());
    const long before_kib = pelto::testing::status_kib("VmRSS:");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_current_schema(*conn).ok()) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
    EXPECT_LT(pelto::testing::status_kib("VmHWM:") - before_kib, 32 * 1024) << c.name;
  }
}

TEST(Migrations, StepFailingHalfwayLeavesTheOldVersion) {
  TempDir tmp;
  make_version_5(tmp.path());
  {
    // Step 9 creates receive_addresses and address_lists before it reaches this name.
    auto conn = open_raw(tmp / "pelto.db");
    ASSERT_TRUE(conn->exec("CREATE TABLE saved_addresses (x)").ok());
  }
  auto pool = open_database(tmp.path());
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error().rfind("migration error: step 9 failed at `CREATE TABLE saved_addresses (", 0), 0u)
      << pool.error();
  EXPECT_NE(pool.error().find("table saved_addresses already exists"), std::string::npos) << pool.error();

  auto conn = open_raw(tmp / "pelto.db");
  EXPECT_EQ(*schema_version(*conn), 5);
  EXPECT_EQ(count(*conn, "SELECT count(*) FROM sqlite_master WHERE name IN ('receive_addresses', 'address_lists')"), 0);
  EXPECT_EQ(count(*conn, "SELECT count(*) FROM pragma_table_info('utxos') WHERE name = 'acquisition_note'"), 0);
  EXPECT_EQ(count(*conn, "SELECT use_tls FROM node_configs WHERE id = 'core'"), 1);
  EXPECT_EQ(count(*conn, "SELECT count(*) FROM wallets"), 1);
}

TEST(Migrations, ConcurrentOpeningsOfANewFileUpgradeItOnce) {
  TempDir tmp;
  std::vector<std::thread> threads;
  std::vector<std::string> errors(4);
  for (size_t i = 0; i < errors.size(); ++i)
    threads.emplace_back([&, i] {
      auto pool = open_database(tmp.path());
      if (!pool.ok()) errors[i] = pool.error();
    });
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  auto conn = open_raw(tmp / "pelto.db");
  EXPECT_EQ(*schema_version(*conn), 9);
}

// Rules of the schema as every pooled connection sees them (foreign keys are on everywhere).
TEST(Migrations, ConstraintsAndCascades) {
  TempDir tmp;
  auto pool = open_database(tmp.path());
  ASSERT_TRUE(pool.ok()) << pool.error();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 8; ++i) held.push_back(std::move((*pool)->get()).value());
  Connection& conn = *held.back();
  ASSERT_TRUE(conn.exec(R"(
    INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w', 'W', 'hot_wallet', 'descriptor');
    INSERT INTO addresses (id, wallet_id, address) VALUES ('a', 'w', 'bc1q');
    INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats) VALUES ('u', 'w', 'a', 't', 0, 1);
    INSERT INTO transactions (id, wallet_id, txid, direction, amount_sats) VALUES ('t', 'w', 't', 'incoming', 1);
    INSERT INTO multisig_configs (id, wallet_id, threshold_m, total_n) VALUES ('m', 'w', 2, 3);
    INSERT INTO multisig_cosigners (id, multisig_id, label, xpub) VALUES ('c', 'm', 'A', 'xpub');
    INSERT INTO security_config (id, wallet_id) VALUES ('s', 'w');
    INSERT INTO lightning_channels (id, wallet_id, capacity_sats, local_balance_sats, remote_balance_sats)
      VALUES ('l', 'w', 1, 1, 0);
    INSERT INTO inheritance_configs (id, wallet_id) VALUES ('i', 'w');
    INSERT INTO recovery_contacts (id, name) VALUES ('r', 'R');
    INSERT INTO inheritance_contact_links (id, inheritance_id, contact_id) VALUES ('k', 'i', 'r');
    INSERT INTO address_lists (id, name) VALUES ('list', 'L');)")
                  .ok());

  struct Case {
    const char* what;
    const char* sql;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"custody type outside its list", "INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('x', 'X', 'bank', 'xpub')",
       "CHECK constraint failed: custody_type IN ('cold_storage', 'multisig_vault', 'hot_wallet',\n    'lightning', 'mining', 'exchange', 'etf', 'retirement', 'other')"},
      {"same coin twice", "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats) VALUES ('u2', 'w', 't', 0, 1)",
       "UNIQUE constraint failed: utxos.wallet_id, utxos.txid, utxos.vout"},
      {"reference to a missing wallet", "INSERT INTO addresses (id, wallet_id, address) VALUES ('a2', 'nope', 'x')",
       "FOREIGN KEY constraint failed"},
      {"low mark 20", "INSERT INTO address_lists (id, name, low_at) VALUES ('l20', 'L', 20)",
       "CHECK constraint failed: low_at BETWEEN 0 AND 19"},
      {"low mark 0", "INSERT INTO address_lists (id, name, low_at) VALUES ('l0', 'L', 0)", ""},
      {"low mark 19", "INSERT INTO address_lists (id, name, low_at) VALUES ('l19', 'L', 19)", ""},
      {"balance alerts without ref repeat",
       "INSERT INTO alert_events (id, kind, wallet_id, message) VALUES ('e1', 'balance_over', 'w', 'm'), "
       "('e2', 'balance_over', 'w', 'm')", ""},
      {"a payment alerts once",
       "INSERT INTO alert_events (id, kind, ref_id, message) VALUES ('e3', 'receive_paid', 'r1', 'm'), "
       "('e4', 'receive_paid', 'r1', 'm')",
       "UNIQUE constraint failed: alert_events.kind, alert_events.ref_id"},
      {"receive index below 0",
       "INSERT INTO receive_addresses (id, wallet_id, address_index, address) VALUES ('ra', 'w', -1, 'x')",
       "CHECK constraint failed: address_index >= 0"},
      {"zero threshold", "INSERT INTO balance_alerts (wallet_id, threshold_sats) VALUES ('w', 0)",
       "CHECK constraint failed: threshold_sats > 0"},
  };
  for (const auto& c : cases) {
    auto done = conn.exec(c.sql);
    EXPECT_EQ(done.ok() ? "" : done.error(), c.error) << c.what;
  }

  // An address goes alone: its coin stays, unlinked.
  ASSERT_TRUE(conn.exec("DELETE FROM addresses WHERE id = 'a'").ok());
  EXPECT_EQ(count(conn, "SELECT count(*) FROM utxos WHERE id = 'u' AND address_id IS NULL"), 1);
  // A wallet takes everything of its own with it; the contact stays.
  ASSERT_TRUE(conn.exec("DELETE FROM wallets WHERE id = 'w'").ok());
  for (const char* table : {"addresses", "utxos", "transactions", "multisig_configs", "multisig_cosigners",
                            "security_config", "lightning_channels", "inheritance_configs",
                            "inheritance_contact_links", "alert_events"})
    EXPECT_EQ(count(conn, std::string("SELECT count(*) FROM ") + table), 0) << table;
  EXPECT_EQ(count(conn, "SELECT count(*) FROM recovery_contacts"), 1);
}

}  // namespace
}  // namespace pelto::db
