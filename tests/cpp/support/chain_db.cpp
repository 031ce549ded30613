#include "support/chain_db.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

namespace pelto::test {
std::unique_ptr<ChainDb> ChainDb::open() {
  auto db = std::make_unique<ChainDb>();
  std::string templ = (std::filesystem::temp_directory_path() / "pelto-chain-XXXXXX").string();
  db->dir = ::mkdtemp(templ.data());
  auto pool = db::open_database(db->dir);
  if (!pool) {
    ADD_FAILURE() << pool.error();
    return nullptr;
  }
  db->pool = *pool;
  db->state = std::make_unique<AppState>();
  db->state->set_data_dir(db->dir);
  db->state->put_pool(db->pool);
  return db;
}

ChainDb::~ChainDb() {
  state.reset();
  pool.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

db::PooledConnection ChainDb::conn() {
  auto c = pool->get();
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

std::string ChainDb::add_electrum(const std::string& host, uint16_t port, bool use_tls, bool is_default,
                                  const std::string& created_at) {
  static std::atomic<int> counter{0};
  std::string id = "node-" + std::to_string(++counter);
  auto c = conn();
  auto stmt = c->prepare(
      "INSERT INTO node_configs (id, kind, label, host, port, use_tls, is_default, created_at) "
      "VALUES (?1, 'electrum', ?2, ?3, ?4, ?5, ?6, COALESCE(NULLIF(?7, ''), strftime('%Y-%m-%dT%H:%M:%fZ','now')))");
  EXPECT_TRUE(stmt.ok());
  stmt->bind_all(id, "server " + id, host, static_cast<int64_t>(port), use_tls, is_default, created_at);
  EXPECT_TRUE(stmt->run().ok());
  return id;
}

}  // namespace pelto::test
