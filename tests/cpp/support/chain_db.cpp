/*
 * Builds a throwaway database for chain-access tests. open makes a unique temporary folder, opens
 * the database there, creates the tables the tests use where absent, and wraps the pool in an
 * AppState pointing at that folder. conn hands out pooled connections, and add_electrum inserts
 * Electrum node rows with generated ids. The destructor drops the state and the pool before
 * deleting the folder.
 */
#include "support/chain_db.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

namespace pelto::test {
namespace {

// The tables the chain-access tests touch, for as long as the schema steps are not in the tree.
constexpr const char* kFallbackSchema = R"SQL(
CREATE TABLE IF NOT EXISTS db_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS node_configs (
  id TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('bitcoin_core_rpc','electrum')), label TEXT NOT NULL,
  host TEXT NOT NULL, port INTEGER NOT NULL, rpc_user TEXT, rpc_password_encrypted BLOB, rpc_password_nonce BLOB,
  use_tls INTEGER NOT NULL DEFAULT 0, use_tor INTEGER NOT NULL DEFAULT 0, enabled INTEGER NOT NULL DEFAULT 1,
  is_default INTEGER NOT NULL DEFAULT 0, last_connected_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), cookie_path TEXT);
CREATE TABLE IF NOT EXISTS wallets (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, custody_type TEXT NOT NULL, risk_level TEXT NOT NULL DEFAULT 'medium',
  source_type TEXT NOT NULL, descriptor TEXT, change_descriptor TEXT, xpub TEXT,
  network TEXT NOT NULL DEFAULT 'bitcoin', gap_limit INTEGER NOT NULL DEFAULT 20,
  is_watch_only INTEGER NOT NULL DEFAULT 1, manual_balance_sats INTEGER, manual_cost_basis_fiat REAL,
  color TEXT DEFAULT '#F7931A', icon TEXT, notes TEXT, archived INTEGER NOT NULL DEFAULT 0, last_synced_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), master_fingerprint TEXT, derivation_path TEXT);
CREATE TABLE IF NOT EXISTS addresses (
  id TEXT PRIMARY KEY, wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE, address TEXT NOT NULL,
  derivation_path TEXT, keychain TEXT NOT NULL DEFAULT 'external' CHECK (keychain IN ('external','internal','n/a')),
  address_index INTEGER, is_used INTEGER NOT NULL DEFAULT 0, label TEXT, first_seen_at TEXT, last_seen_at TEXT,
  UNIQUE (wallet_id, address));
CREATE TABLE IF NOT EXISTS utxos (
  id TEXT PRIMARY KEY, wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE,
  address_id TEXT REFERENCES addresses(id) ON DELETE SET NULL, txid TEXT NOT NULL, vout INTEGER NOT NULL,
  amount_sats INTEGER NOT NULL, confirmations INTEGER NOT NULL DEFAULT 0, block_height INTEGER, block_time TEXT,
  is_change INTEGER NOT NULL DEFAULT 0, is_frozen INTEGER NOT NULL DEFAULT 0, label TEXT, acquisition_cost_fiat REAL,
  acquisition_date TEXT, privacy_risk_score INTEGER, spent INTEGER NOT NULL DEFAULT 0, spent_txid TEXT, spent_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), acquisition_note TEXT, unseen_since TEXT,
  UNIQUE (wallet_id, txid, vout));
CREATE TABLE IF NOT EXISTS transactions (
  id TEXT PRIMARY KEY, wallet_id TEXT NOT NULL REFERENCES wallets(id) ON DELETE CASCADE, txid TEXT NOT NULL,
  fee_sats INTEGER, block_height INTEGER, block_time TEXT, confirmations INTEGER NOT NULL DEFAULT 0,
  direction TEXT NOT NULL CHECK (direction IN ('incoming','outgoing','self')), amount_sats INTEGER NOT NULL,
  label TEXT, category TEXT, counterparty TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), UNIQUE (wallet_id, txid));
)SQL";

}  // namespace

// If the database cannot be opened, the failure is recorded and nullptr returned. A failed schema
// step is only recorded, and the ChainDb is still returned.
std::unique_ptr<ChainDb> ChainDb::open() {
  auto db = std::make_unique<ChainDb>();
  std::string templ = (std::filesystem::temp_directory_path() / "pelto-chain-XXXXXX").string();
  // mkdtemp fills in the six X characters inside templ's buffer, creates the folder and returns a
  // pointer into that buffer, which dir copies.
  db->dir = ::mkdtemp(templ.data());
  auto pool = db::open_database(db->dir);
  if (!pool) {
    ADD_FAILURE() << pool.error();
    return nullptr;
  }
  db->pool = *pool;
  {
    auto c = db->pool->get();
    // exec runs every statement in the script; IF NOT EXISTS leaves any table open_database
    // already made as it is.
    auto created = (*c)->exec(kFallbackSchema);
    if (!created) ADD_FAILURE() << created.error();
  }
  db->state = std::make_unique<AppState>();
  db->state->set_data_dir(db->dir);
  db->state->put_pool(db->pool);
  return db;
}

ChainDb::~ChainDb() {
  // The state goes first and then the pool, so no connection is open on the folder when it is
  // deleted. The error_code overload keeps a failed removal from throwing out of the destructor.
  state.reset();
  pool.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

db::PooledConnection ChainDb::conn() {
  auto c = pool->get();
  // A failed get is recorded as a test failure without stopping the test.
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

std::string ChainDb::add_electrum(const std::string& host, uint16_t port, bool use_tls, bool is_default,
                                  const std::string& created_at) {
  // The counter is shared by every ChainDb in the process, so ids never repeat across databases.
  // The first call gives id node-1 with label "server node-1".
  static std::atomic<int> counter{0};
  std::string id = "node-" + std::to_string(++counter);
  auto c = conn();
  // NULLIF turns an empty created_at into NULL, and COALESCE then uses the current UTC time in the
  // schema's own format; any other text is stored as given.
  auto stmt = c->prepare(
      "INSERT INTO node_configs (id, kind, label, host, port, use_tls, is_default, created_at) "
      "VALUES (?1, 'electrum', ?2, ?3, ?4, ?5, ?6, COALESCE(NULLIF(?7, ''), strftime('%Y-%m-%dT%H:%M:%fZ','now')))");
  EXPECT_TRUE(stmt.ok());
  // Values bind to ?1 through ?7 in order, with the port widened to int64_t.
  stmt->bind_all(id, "server " + id, host, static_cast<int64_t>(port), use_tls, is_default, created_at);
  EXPECT_TRUE(stmt->run().ok());
  return id;
}

}  // namespace pelto::test
