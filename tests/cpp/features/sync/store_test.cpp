// Scans fixture chains through the fixture Electrum server and stores them in a real database; the rows
// stored must be those the fixture builder worked out from the chain itself. Scripts and addresses come
// from the builder too, so these tests hold the scan and the store apart from the descriptor engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "bitcoin/address.h"
#include "bitcoin/hash.h"
#include "dispatch/dispatcher.h"
#include "features/sync/sync.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"
#include "support/test_keys.h"

namespace pelto {
namespace {

using test::ChainDb;
using test::ElectrumFixture;

using bitcoin::to_hex;

bitcoin::ScanBytes from_hex(const std::string& s) {
  bitcoin::ScanBytes b;
  EXPECT_TRUE(bitcoin::from_hex(s, b)) << s;
  return b;
}

void add_wallet_row(ChainDb& db, const std::string& id, const std::string& source_type,
                    std::optional<std::string> descriptor, std::optional<std::string> change = std::nullopt,
                    const std::string& network = "regtest") {
  auto conn = db.conn();
  auto stmt = conn->prepare(
      "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
      "VALUES (?1, ?1, 'other', ?2, ?3, ?4, ?5)");
  stmt->bind_all(id, source_type, descriptor, change, network);
  EXPECT_TRUE(stmt->run().ok());
}

// One fixture wallet stored in the database, synced against one fixture server.
class FixtureWallet {
 public:
  FixtureWallet(ChainDb& db, const ElectrumFixture& fx, const std::string& name, bool with_change = true)
      : db_(db), fx_(fx), name_(name), info_(fx.describe["wallets"][name]) {
    id_ = "wallet-" + name;
    std::optional<std::string> change;
    if (with_change) change = info_["change_descriptor"].get<std::string>();
    add_wallet_row(db_, id_, "descriptor", info_["descriptor"].get<std::string>(), change);
    for (int k = 0; k < (with_change ? 2 : 1); ++k) {
      std::vector<bitcoin::ScanBytes> scripts;
      for (const auto& s : info_["scripts"][k]) scripts.push_back(from_hex(s.get<std::string>()));
      for (size_t i = 0; i < scripts.size(); ++i) {
        address_by_script_[to_hex(scripts[i])] = info_["addresses"][k][i].get<std::string>();
      }
      keychains_.push_back([scripts](uint32_t index) -> Result<bitcoin::ScanBytes> {
        if (index >= scripts.size()) return fail("fixture has no script at " + std::to_string(index));
        return scripts[index];
      });
    }
  }

  Result<SyncCounts> sync(bool tls = false, rpc::ElectrumStats* traffic = nullptr,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto client = rpc::connect_electrum(tls ? fx_.secure() : fx_.plain(), timeout, false);
    if (!client) return client.take_error();

    auto conn = db_.conn();
    Wallet w;
    w.id = id_;
    w.source_type = "descriptor";
    w.descriptor = info_["descriptor"].get<std::string>();
    w.network = "regtest";
    auto by_script = address_by_script_;
    AddressOf address_of = [by_script](const bitcoin::ScanBytes& s) -> Result<std::string> {
      auto it = by_script.find(to_hex(s));
      if (it == by_script.end()) return fail("unknown script");
      return it->second;
    };
    auto stored = scan_and_store_descriptor_wallet(*conn, w, **client, keychains_, address_of);
    if (traffic) *traffic = (*client)->stats();
    return stored;
  }

  // The whole command, as the front end runs it (descriptors derived by the descriptor engine).
  Outcome sync_command() { return call_command(*db_.state, "sync_wallet", {{"id", id_}}); }

  // The stored rows in the builder's form.
  Json stored() {
    auto conn = db_.conn();
    Json out;
    auto rows = [&](const char* sql, auto fill) {
      Json list = Json::array();
      auto stmt = conn->prepare(sql);
      EXPECT_TRUE(stmt.ok()) << sql;
      stmt->bind(1, id_);
      while (*stmt->step()) list.push_back(fill(*stmt));
      return list;
    };
    auto opt_int = [](db::Statement& s, int c) { return s.is_null(c) ? Json() : Json(s.column_int(c)); };
    auto opt_text = [](db::Statement& s, int c) { return s.is_null(c) ? Json() : Json(s.column_text(c)); };
    out["transactions"] = rows(
        "SELECT txid, direction, amount_sats, fee_sats, block_height, block_time, confirmations FROM transactions "
        "WHERE wallet_id = ?1 ORDER BY txid",
        [&](db::Statement& s) {
          return Json{{"txid", s.column_text(0)}, {"direction", s.column_text(1)}, {"amount", s.column_int(2)},
                      {"fee", opt_int(s, 3)}, {"height", opt_int(s, 4)}, {"block_time", opt_text(s, 5)},
                      {"confirmations", s.column_int(6)}};
        });
    out["utxos"] = rows(
        "SELECT u.txid, u.vout, u.amount_sats, a.address, a.keychain, a.address_index, u.block_height, "
        "u.confirmations, u.is_change FROM utxos u JOIN addresses a ON a.id = u.address_id "
        "WHERE u.wallet_id = ?1 AND u.spent = 0 ORDER BY u.txid, u.vout",
        [&](db::Statement& s) {
          EXPECT_EQ(s.column_int(8), s.column_text(4) == "internal" ? 1 : 0);
          return Json{{"txid", s.column_text(0)}, {"vout", s.column_int(1)}, {"amount", s.column_int(2)},
                      {"address", s.column_text(3)}, {"keychain", s.column_text(4)}, {"index", s.column_int(5)},
                      {"height", opt_int(s, 6)}, {"confirmations", s.column_int(7)}};
        });
    out["addresses"] = rows(
        "SELECT address, keychain, address_index, derivation_path, is_used FROM addresses WHERE wallet_id = ?1 "
        "ORDER BY address",
        [&](db::Statement& s) {
          EXPECT_EQ(s.column_int(4), 1);
          EXPECT_EQ(s.column_text(3), (s.column_text(1) == "internal" ? "1/" : "0/") + std::to_string(s.column_int(2)));
          return Json{{"address", s.column_text(0)}, {"keychain", s.column_text(1)}, {"index", s.column_int(2)}};
        });
    return out;
  }

  // Checks the stored rows and the answered balance against the builder's rows for `state`.
  void expect_rows(size_t state, const SyncCounts& counts) {
    const Json& want = fx_.describe["states"][state]["wallets"][name_];
    Json got = stored();
    EXPECT_EQ(got["transactions"], want["transactions"]) << name_ << " state " << state;
    EXPECT_EQ(got["utxos"], want["utxos"]) << name_ << " state " << state;
    if (state == 0) {
      EXPECT_EQ(got["addresses"], want["addresses"]) << name_;
    } else {
      // Address rows are never deleted: an earlier picture's addresses stay.
      for (const auto& a : want["addresses"]) {
        EXPECT_NE(std::find(got["addresses"].begin(), got["addresses"].end(), a), got["addresses"].end()) << a.dump();
      }
    }
    EXPECT_EQ(counts.balance_sats, want["balance"].get<int64_t>()) << name_ << " state " << state;
  }

  const Json& expected(size_t state) const { return fx_.describe["states"][state]["wallets"][name_]; }
  const std::string& id() const { return id_; }

 private:
  ChainDb& db_;
  const ElectrumFixture& fx_;
  std::string name_;
  Json info_;
  std::string id_;
  std::vector<bitcoin::ScriptAt> keychains_;
  std::map<std::string, std::string> address_by_script_;
};

TEST(SyncStore, StoresWhatTheChainHoldsForEveryScenarioAndScriptType) {
  struct Case {
    const char* scenario;
    bool tls;
  } cases[] = {{"receive", true}, {"spend", false}, {"gap", false}, {"coinbase", false},
               {"mempool", false}, {"refused", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto fx = ElectrumFixture::start(c.scenario);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    for (auto it = fx->describe["wallets"].begin(); it != fx->describe["wallets"].end(); ++it) {
      SCOPED_TRACE(it.key());
      FixtureWallet wallet(*db, *fx, it.key());
      auto counts = wallet.sync(c.tls);
      ASSERT_TRUE(counts.ok()) << counts.error();
      wallet.expect_rows(0, *counts);
      const Json& want = wallet.expected(0);
      EXPECT_EQ(counts->new_transactions, want["transactions"].size());
      EXPECT_EQ(counts->new_utxos, want["utxos"].size());
      EXPECT_EQ(counts->new_addresses, want["addresses"].size());
    }
  }
}

// "dense" pays receive 0 to 299 and change 0 to 59. A walk of one batch per round trip would need 17
// round trips for the receive keychain alone (indexes 0 to 339); asking ahead of the answers needs far
// fewer, and still asks no script more than 100 past where the stop gap ends a keychain's walk.
TEST(SyncStore, WalksAheadOfItsAnswersButNoFurtherThanItsBoundPastTheStopGap) {
  auto fx = ElectrumFixture::start("dense");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  FixtureWallet wallet(*db, *fx, "wpkh");
  rpc::ElectrumStats traffic;
  auto counts = wallet.sync(false, &traffic);
  ASSERT_TRUE(counts.ok()) << counts.error();
  wallet.expect_rows(0, *counts);
  EXPECT_LE(traffic.round_trips, 7u);

  const Json& scripts = fx->describe["wallets"]["wpkh"]["scripts"];
  std::map<std::string, std::pair<int, int>> index_of;  // script hash -> keychain, index
  for (int k = 0; k < 2; ++k) {
    for (size_t i = 0; i < scripts[k].size(); ++i)
      index_of[bitcoin::electrum_script_hash(from_hex(scripts[k][i].get<std::string>()))] = {k, static_cast<int>(i)};
  }
  int highest[2] = {-1, -1};
  const Json stats = fx->control("fixture.stats");
  for (const auto& asked : stats["histories"]) {
    auto [k, i] = index_of.at(asked.get<std::string>());
    highest[k] = std::max(highest[k], i);
  }
  const int gap_ends[2] = {299 + 30, 59 + 30};
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(highest[k], gap_ends[k]) << "keychain " << k;
    EXPECT_LE(highest[k], gap_ends[k] + 100) << "keychain " << k;
  }
}

// Over a link so slow that a round trip's requests and answers take several timeouts to pass, each
// answer soon after the one before, a sync stores what the chain holds, as over a fast one. The link
// carries 3,000 bytes a second each way; the traffic needed more time on it than a timeout for every
// round trip, so at least one round trip's answers waited longer than a timeout behind our own queue.
TEST(SyncStore, ASlowLinkStoresWhatTheChainHolds) {
  const auto timeout = std::chrono::seconds(2);
  auto fx = ElectrumFixture::start("gap", {"--rate-kbit", "24", "--delay-ms", "100"});
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  FixtureWallet wallet(*db, *fx, "wpkh");
  rpc::ElectrumStats traffic;
  auto counts = wallet.sync(false, &traffic, timeout);
  ASSERT_TRUE(counts.ok()) << counts.error();
  wallet.expect_rows(0, *counts);
  const auto carried = std::chrono::milliseconds(std::max(traffic.bytes_sent, traffic.bytes_received) * 1000 / 3000);
  EXPECT_GT(carried, traffic.round_trips * timeout);
}

TEST(SyncStore, ResyncWithoutChangeInsertsNothingAndKeepsRowsAndUserData) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  FixtureWallet wallet(*db, *fx, "wpkh");
  ASSERT_TRUE(wallet.sync().ok());
  auto ids = [&] {
    auto conn = db->conn();
    auto s = conn->prepare("SELECT group_concat(id || created_at) FROM (SELECT id, created_at FROM utxos UNION ALL "
                           "SELECT id, created_at FROM transactions UNION ALL SELECT id, '' FROM addresses ORDER BY 1)");
    EXPECT_TRUE(*s->step());
    return s->column_text(0);
  };
  {
    auto conn = db->conn();
    ASSERT_TRUE(conn->exec("UPDATE utxos SET label = 'savings', is_frozen = 1").ok());
  }
  const std::string before = ids();
  auto again = wallet.sync();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->new_addresses + again->new_utxos + again->new_transactions, 0u);
  EXPECT_EQ(ids(), before);
  wallet.expect_rows(0, *again);
  auto conn = db->conn();
  auto s = conn->prepare("SELECT count(*) FROM utxos WHERE label = 'savings' AND is_frozen = 1 AND spent = 0");
  ASSERT_TRUE(*s->step());
  EXPECT_EQ(s->column_int(0), 3);
}

// Two syncs with the chain changing in between: the second stores the new picture; coins that carry
// the user's data stay (spent, and marked unseen when they vanished unspent), the others go.
TEST(SyncStore, FollowsReplacementsAndReorganisationsBetweenSyncs) {
  for (const char* scenario : {"replace", "reorg"}) {
    SCOPED_TRACE(scenario);
    auto fx = ElectrumFixture::start(scenario);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    FixtureWallet wallet(*db, *fx, "wpkh");
    auto first = wallet.sync();
    ASSERT_TRUE(first.ok()) << first.error();
    wallet.expect_rows(0, *first);
    {
      // The user labels every coin of the first picture.
      auto conn = db->conn();
      ASSERT_TRUE(conn->exec("UPDATE utxos SET label = 'mine'").ok());
    }
    fx->control("fixture.advance");
    auto second = wallet.sync();
    ASSERT_TRUE(second.ok()) << second.error();
    wallet.expect_rows(1, *second);
    // Every labelled coin is still there; those no longer unspent are marked spent.
    std::set<std::string> unspent_now;
    for (const auto& u : wallet.expected(1)["utxos"]) unspent_now.insert(u["txid"].get<std::string>() + ":" + std::to_string(u["vout"].get<int>()));
    std::set<std::string> spent_in_chain;  // spent by a transaction of the new picture: no unseen mark
    for (const auto& t : wallet.expected(1)["transactions"]) spent_in_chain.insert(t["txid"].get<std::string>());
    auto conn = db->conn();
    auto s = conn->prepare("SELECT txid, vout, spent, unseen_since FROM utxos WHERE label = 'mine'");
    size_t labelled = 0, vanished = 0;
    while (*s->step()) {
      ++labelled;
      std::string key = s->column_text(0) + ":" + std::to_string(s->column_int(1));
      const bool unspent = unspent_now.count(key) > 0;
      EXPECT_EQ(s->column_int(2), unspent ? 0 : 1) << key;
      // Spent by a transaction the scan sees: no unseen mark. Its transaction gone: marked unseen.
      const bool still_in_chain = spent_in_chain.count(s->column_text(0)) > 0;
      EXPECT_EQ(s->is_null(3), unspent || still_in_chain) << key;
      vanished += s->is_null(3) ? 0 : 1;
    }
    EXPECT_EQ(vanished, 1u);
    EXPECT_EQ(labelled, wallet.expected(0)["utxos"].size());
  }
}

TEST(SyncStore, BlocksFoundOrReplacedDuringTheScanLeaveTheirTransactionsUnconfirmed) {
  for (const char* scenario : {"newblock", "reorg-during-scan"}) {
    SCOPED_TRACE(scenario);
    auto fx = ElectrumFixture::start(scenario);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    FixtureWallet wallet(*db, *fx, "wpkh");
    auto during = wallet.sync();
    ASSERT_TRUE(during.ok()) << during.error();
    wallet.expect_rows(1, *during);
    auto after = wallet.sync();
    ASSERT_TRUE(after.ok()) << after.error();
    wallet.expect_rows(2, *after);
  }
}

TEST(SyncStore, ForeignChainsAndForgedTransactionsFailWithoutWritingAnything) {
  struct Case {
    const char* scenario;
    std::vector<std::string> options;
    const char* prefix;
  } cases[] = {
      {"othernet", {}, "cannot connect update: the server follows testnet, and this wallet is on regtest"},
      {"gap", {"--forge-tx"}, "electrum client error: the server sent another transaction than "},
      {"gap", {"--error-on", "blockchain.scripthash.get_history"}, "electrum client error: blockchain.scripthash.get_history failed: fixture refuses"},
      {"gap", {"--drop-always", "blockchain.transaction.get"}, "electrum client error: the server closed the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto fx = ElectrumFixture::start(c.scenario, c.options);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    FixtureWallet wallet(*db, *fx, "wpkh");
    auto r = wallet.sync();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
    Json got = wallet.stored();
    EXPECT_TRUE(got["transactions"].empty() && got["utxos"].empty() && got["addresses"].empty());
  }
}

// Each sync of a wallet on another chain than the server's: refused with both chains named, and the
// server asked about none of the wallet's scripts. "othernet" serves a chain of test-network genesis,
// "gap" regtest; the fixture's wallets are on regtest.
TEST(SyncWalletCommand, NoSyncSendsAWalletsScriptsToAServerOfAnotherChain) {
  struct Case {
    const char* scenario;
    const char* server_chain;
    const char* source_type;  // "descriptor" or "address"
    const char* network;      // the wallet's
  };
  const Case cases[] = {
      {"othernet", "testnet", "descriptor", "regtest"},
      {"othernet", "testnet", "address", "regtest"},
      {"gap", "regtest", "descriptor", "bitcoin"},
      {"gap", "regtest", "address", "bitcoin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.source_type + " " + c.network);
    auto fx = ElectrumFixture::start(c.scenario);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    db->add_electrum("127.0.0.1", fx->tcp, false, true);
    const bool regtest = std::string(c.network) == "regtest";
    const Json& wpkh = fx->describe["wallets"]["wpkh"];
    if (std::string(c.source_type) == "address") {
      const std::string address = regtest ? wpkh["addresses"][0][0].get<std::string>() : testing::keys::kAddress;
      add_wallet_row(*db, "w", "address", address, std::nullopt, c.network);
    } else if (regtest) {
      add_wallet_row(*db, "w", "descriptor", wpkh["descriptor"].get<std::string>(),
                     wpkh["change_descriptor"].get<std::string>(), c.network);
    } else {
      const std::string& key = testing::keys::kXpub;
      add_wallet_row(*db, "w", "descriptor", "wpkh(" + key + "/0/*)", "wpkh(" + key + "/1/*)", c.network);
    }
    auto r = call_command(*db->state, "sync_wallet", {{"id", "w"}});
    ASSERT_FALSE(r.ok()) << r->dump();
    EXPECT_EQ(r.error(), std::string("cannot connect update: the server follows ") + c.server_chain +
                             ", and this wallet is on " + c.network);
    EXPECT_EQ(fx->wallet_requests(), (Json{{"methods", Json::object()}, {"histories", 0}}));
  }
}

TEST(SyncStore, OneKeychainWalletsKeepEveryOutputExternal) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  FixtureWallet wallet(*db, *fx, "wpkh", /*with_change=*/false);
  auto counts = wallet.sync();
  ASSERT_TRUE(counts.ok()) << counts.error();
  Json got = wallet.stored();
  ASSERT_EQ(got["utxos"].size(), 2u);  // receive 0 and 29; the change outputs are not the wallet's
  for (const auto& u : got["utxos"]) EXPECT_EQ(u["keychain"], "external");
}

// The command end to end: the engine derives the wallet's scripts from its descriptors, and the rows
// must still be exactly those of the builder (an independent derivation).
TEST(SyncStore, WaitsForAnotherWriterInsteadOfFailing) {
  // The store reads before it writes: begun deferred, it would fail with "database is locked" as soon as
  // another connection held the write lock, instead of waiting its turn.
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  add_wallet_row(*db, "watched", "address", "bcrt1qwatched");
  auto other = db->conn();
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; UPDATE wallets SET notes = 'busy' WHERE id = 'watched'").ok());
  std::thread commit_later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(other->exec("COMMIT").ok());
  });
  auto conn = db->conn();
  const std::vector<ListedUnspent> listed{{std::string(64, 'a'), 0, 1000, 5}};
  auto stored = write_address_unspent(*conn, "watched", "bcrt1qwatched", listed);
  commit_later.join();
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->new_utxos, 1u);
}

TEST(SyncWalletCommand, SyncsEveryScriptTypeThroughTheConfiguredServer) {
  auto fx = ElectrumFixture::start("receive");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tls, true, true);
  for (const char* name : {"pkh", "sh-wpkh", "wpkh", "tr", "wsh-multi"}) {
    SCOPED_TRACE(name);
    FixtureWallet wallet(*db, *fx, name);
    auto answer = wallet.sync_command();
    ASSERT_TRUE(answer.ok()) << answer.error();
    const Json& want = wallet.expected(0);
    EXPECT_EQ(answer->dump(), Json({{"wallet_id", wallet.id()},
                                    {"new_addresses", want["addresses"].size()},
                                    {"new_utxos", want["utxos"].size()},
                                    {"new_transactions", want["transactions"].size()},
                                    {"balance_sats", want["balance"]}})
                                  .dump());
    SyncCounts counts;
    counts.balance_sats = want["balance"].get<int64_t>();
    wallet.expect_rows(0, counts);
  }
  // The address wallet watches one address and is asked for its unspent outputs only.
  const std::string address = fx->describe["address_wallets"]["address"].get<std::string>();
  add_wallet_row(*db, "watched", "address", address);
  auto answer = call_command(*db->state, "sync_wallet", {{"id", "watched"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& want = fx->describe["states"][0]["wallets"]["address"];
  EXPECT_EQ((*answer)["new_addresses"], 0);
  EXPECT_EQ((*answer)["new_transactions"], 0);
  EXPECT_EQ((*answer)["new_utxos"], want["utxos"].size());
  EXPECT_EQ((*answer)["balance_sats"], want["balance"]);
  auto conn = db->conn();
  auto s = conn->prepare(
      "SELECT u.txid, u.vout, u.amount_sats, u.block_height, u.confirmations, a.keychain, a.is_used, "
      "w.last_synced_at IS NOT NULL FROM utxos u JOIN addresses a ON a.id = u.address_id JOIN wallets w ON "
      "w.id = u.wallet_id WHERE u.wallet_id = 'watched' ORDER BY u.txid, u.vout");
  Json got = Json::array();
  while (*s->step()) {
    EXPECT_EQ(s->column_text(5), "n/a");
    EXPECT_EQ(s->column_int(6), 1);
    EXPECT_EQ(s->column_int(7), 1);
    got.push_back({{"txid", s->column_text(0)}, {"vout", s->column_int(1)}, {"amount", s->column_int(2)},
                   {"height", s->is_null(3) ? Json() : Json(s->column_int(3))}, {"confirmations", s->column_int(4)}});
  }
  EXPECT_EQ(got, want["utxos"]);
}

TEST(SyncWalletCommand, AddressWalletsKeepTheFirstHeightAndMarkVanishedLabelledCoins) {
  // "newblock": receive 1 is paid in the mempool, then the payment is mined (the address path never
  // asks for histories, so the server moves on only when told).
  auto fx = ElectrumFixture::start("newblock");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const Json& info = fx->describe["wallets"]["wpkh"];
  add_wallet_row(*db, "late", "address", info["addresses"][0][1].get<std::string>());
  add_wallet_row(*db, "early", "address", info["addresses"][0][0].get<std::string>());
  auto coin = [&](const char* wallet) {
    auto conn = db->conn();
    auto s = conn->prepare("SELECT confirmations, block_height, spent, unseen_since FROM utxos WHERE wallet_id = ?1");
    s->bind(1, wallet);
    EXPECT_TRUE(*s->step());
    return Json{s->column_int(0), s->is_null(1) ? Json() : Json(s->column_int(1)), s->column_int(2), !s->is_null(3)};
  };
  for (const char* id : {"late", "early"}) ASSERT_TRUE(call_command(*db->state, "sync_wallet", {{"id", id}}).ok());
  EXPECT_EQ(coin("late"), Json({0, nullptr, 0, false}));
  {
    auto conn = db->conn();
    ASSERT_TRUE(conn->exec("UPDATE utxos SET label = '' WHERE wallet_id = 'early'").ok());
    // The coin of "early" goes away from the server's list: it vanishes from this wallet's point of view.
    ASSERT_TRUE(conn->exec("UPDATE wallets SET descriptor = '" + info["addresses"][0][5].get<std::string>() +
                           "' WHERE id = 'early'").ok());
  }
  fx->control("fixture.advance");
  for (const char* id : {"late", "early"}) {
    auto r = call_command(*db->state, "sync_wallet", {{"id", id}});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  EXPECT_EQ(coin("late"), Json({1, nullptr, 0, false}));
  EXPECT_EQ(coin("early"), Json({1, 4, 1, true}));  // an empty label still counts as the user's data
}

TEST(SyncWalletCommand, RefusesBeforeContactingAnyServer) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  const Json& info = fx->describe["wallets"]["wpkh"];
  add_wallet_row(*db, "wallet", "descriptor", info["descriptor"].get<std::string>());
  add_wallet_row(*db, "manual", "manual", std::nullopt);
  add_wallet_row(*db, "mainnet-address", "address", "bcrt1q5uc9tfcykke6z09esm3ts6c33ve9pzyh82vn55", std::nullopt, "bitcoin");
  add_wallet_row(*db, "broken", "descriptor", "wpkh(nonsense)");
  auto sync = [&](const char* id) { return call_command(*db->state, "sync_wallet", {{"id", id}}); };

  EXPECT_EQ(sync("wallet").error(), kNoElectrumServer);
  auto archived = db->add_electrum("127.0.0.1", fx->tcp, false, true);
  ASSERT_TRUE(call_command(*db->state, "archive_node_config", {{"id", archived}, {"archived", true}}).ok());
  EXPECT_EQ(sync("wallet").error(), kNoElectrumServer);
  db->add_electrum("electrum.example.org", fx->tcp, false);
  EXPECT_EQ(sync("wallet").error(), "PUBLIC_SERVER_NOT_ACKNOWLEDGED|electrum.example.org|" + std::to_string(fx->tcp));
  EXPECT_EQ(sync("nope").error(), "Query returned no rows");
  EXPECT_EQ(fx->control("fixture.stats")["connections"], 1);  // only our own stats request
  ASSERT_TRUE(call_command(*db->state, "set_primary_node", {{"id", archived}}).ok() == false);
  {
    auto conn = db->conn();
    ASSERT_TRUE(conn->exec("UPDATE node_configs SET enabled = 1, is_default = 1 WHERE host = '127.0.0.1'").ok());
  }
  EXPECT_EQ(sync("manual").error(), "wallet is missing a descriptor to sync");
  EXPECT_EQ(sync("mainnet-address").error(), "invalid address: address belongs to another network");
  EXPECT_EQ(sync("broken").error().rfind("descriptor error: ", 0), 0u) << sync("broken").error();
  auto conn = db->conn();
  auto s = conn->prepare("SELECT count(*) FROM wallets WHERE last_synced_at IS NOT NULL");
  ASSERT_TRUE(*s->step());
  EXPECT_EQ(s->column_int(0), 0);
  auto ok = sync("wallet");
  ASSERT_TRUE(ok.ok()) << ok.error();
}

// A descriptor without a range names one script: the scan asks for it once, as index 0, whatever index
// its key path ends in. The "gap" chain pays receive 0, 29, 60 and change 25, 70 with 10,000, 10,001,
// 10,002, 10,003 and 10,004 sats; a ranged walk finds receive 0, 29 and change 25 only.
TEST(SyncWalletCommand, DescriptorsWithoutARangeAreOneScriptAtIndexZero) {
  auto fx = ElectrumFixture::start("gap");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const Json& info = fx->describe["wallets"]["wpkh"];
  constexpr int kRanged = -1, kNone = -2;
  const std::set<std::pair<int, int>> paid = {{0, 0}, {0, 29}, {0, 60}, {1, 25}, {1, 70}};
  // The keychain's descriptor: ranged as the fixture wrote it, or fixed at `index` (no checksum).
  auto keychain = [&](int k, int index) {
    std::string text = info[k == 0 ? "descriptor" : "change_descriptor"].get<std::string>();
    if (index == kRanged) return text;
    text = text.substr(0, text.find('#'));
    return text.replace(text.find("/*"), 2, "/" + std::to_string(index));
  };
  auto histories = [&] { return fx->control("fixture.stats")["counts"].value("blockchain.scripthash.get_history", 0); };
  struct Case {
    const char* name;
    int receive, change;  // fixed index, kRanged, or (change only) kNone
    int64_t balance;
    int histories;  // asked by a wallet of fixed keychains only (0: not checked)
  } cases[] = {
      {"fixed receive at a paid index, no change", 29, kNone, 10'001, 1},
      {"both fixed at unpaid indexes", 5, 3, 0, 2},
      {"both fixed, beyond the stop gap", 60, 70, 10'002 + 10'004, 2},
      {"fixed receive, ranged change", 0, kRanged, 10'000 + 10'003, 0},
      {"ranged receive, fixed change", kRanged, 70, 10'000 + 10'001 + 10'004, 0},
  };
  SyncLimits limits;
  limits.max_scripts = 200;  // a walk that never ends fails fast
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "fixed-" + std::to_string(++n);
    auto change = c.change == kNone ? std::optional<std::string>() : keychain(1, c.change);
    add_wallet_row(*db, id, "descriptor", keychain(0, c.receive), change);
    const int before = histories();
    auto r = run_wallet_sync(id, db->pool, db->state->sync_lock_from_state(), limits);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["balance_sats"], c.balance);
    if (c.histories > 0) {
      EXPECT_EQ(histories() - before, c.histories);
    }
    // A fixed keychain's script is stored as index 0 when it has history.
    auto conn = db->conn();
    auto s = conn->prepare("SELECT keychain, address_index, address FROM addresses WHERE wallet_id = ?1 AND is_used = 1");
    s->bind(1, id);
    std::set<std::string> used;
    while (*s->step()) used.insert(s->column_text(0) + "/" + std::to_string(s->column_int(1)) + " " + s->column_text(2));
    for (int k = 0; k < 2; ++k) {
      const int fixed = k == 0 ? c.receive : c.change;
      if (fixed < 0) continue;
      const std::string row = (k == 0 ? "external/0 " : "internal/0 ") + info["addresses"][k][fixed].get<std::string>();
      EXPECT_EQ(used.count(row), paid.count({k, fixed})) << row;
    }
    // The one address of a fixed receive descriptor can now be handed out, marked used when paid.
    if (c.receive != kRanged) {
      auto handed = call_command(*db->state, "new_receive_address", {{"walletId", id}, {"label", nullptr}, {"amountSats", nullptr}});
      ASSERT_TRUE(handed.ok()) << handed.error();
      EXPECT_EQ((*handed)["index"], 0);
      EXPECT_EQ((*handed)["address"], info["addresses"][0][c.receive]);
      EXPECT_EQ((*handed)["used"], paid.count({0, c.receive}) == 1);
    }
  }
}

TEST(SyncWalletCommand, ConcurrentSyncsWaitForEachOtherAndBothSucceed) {
  auto fx = ElectrumFixture::start("gap", {"--delay-ms", "20"});
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  FixtureWallet wallet(*db, *fx, "wpkh");
  std::vector<Outcome> answers(2, Outcome(fail("not run")));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 2; ++i) threads.emplace_back([&, i] { answers[i] = wallet.sync_command(); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(answers[0].ok()) << answers[0].error();
  ASSERT_TRUE(answers[1].ok()) << answers[1].error();
  // One of them stored everything, the other found nothing new.
  EXPECT_EQ((*answers[0])["new_transactions"].get<int>() + (*answers[1])["new_transactions"].get<int>(),
            static_cast<int>(wallet.expected(0)["transactions"].size()));
}

}  // namespace
}  // namespace pelto
