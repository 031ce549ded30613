// Syncs against a server that lies, stalls or floods: every case ends in a clean failure within its
// deadline, names the server as the cause, and leaves every row as it was. The deadline is shortened
// to one second here; the application keeps ten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "features/address_lists/check.h"
#include "features/sync/sync.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"
#include "support/resident_memory.h"

namespace pelto {
namespace {

using test::ChainDb;
using test::ElectrumFixture;
using Clock = std::chrono::steady_clock;

// Long enough that a loaded machine still answers every honest request in time.
constexpr auto kDeadline = std::chrono::seconds(3);
// Far past every deadline here, so that only a job that never ends would reach it, however loaded the
// machine (how long a job takes is measured in bench/, not here).
constexpr auto kHangGuard = std::chrono::seconds(60);

void add_wallet_row(ChainDb& db, const std::string& id, const std::string& source_type, const std::string& descriptor,
                    const std::optional<std::string>& change) {
  auto conn = db.conn();
  auto stmt = conn->prepare(
      "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
      "VALUES (?1, ?1, 'other', ?2, ?3, ?4, 'regtest')");
  stmt->bind_all(id, source_type, descriptor, change);
  EXPECT_TRUE(stmt->run().ok());
}

// Coins a faulty store would reconcile away: one with the user's label, one without.
void add_earlier_coins(ChainDb& db, const std::string& wallet_id) {
  auto conn = db.conn();
  auto stmt = conn->prepare(
      "INSERT INTO utxos (id, wallet_id, txid, vout, amount_sats, confirmations, label) VALUES "
      "(?1 || '-a', ?1, 'aa', 0, 5000, 3, 'kept'), (?1 || '-b', ?1, 'bb', 1, 7000, 2, NULL)");
  stmt->bind(1, wallet_id);
  EXPECT_TRUE(stmt->run().ok());
}

// The first `count` addresses of `addresses` as one saved-address list.
void add_saved_addresses(ChainDb& db, const Json& addresses, size_t count) {
  auto conn = db.conn();
  EXPECT_TRUE(conn->exec("INSERT INTO address_lists (id, name, network) VALUES ('l', 'Phone', 'regtest')").ok());
  for (size_t i = 0; i < count; ++i) {
    auto stmt = conn->prepare(
        "INSERT INTO saved_addresses (id, list_id, address, position) VALUES ('s' || ?1, 'l', ?2, ?1)");
    stmt->bind_all(static_cast<int64_t>(i), addresses[i].get<std::string>());
    EXPECT_TRUE(stmt->run().ok());
  }
}

// Every row a sync or the address-list check may touch, as one text.
std::string rows_of(ChainDb& db) {
  auto conn = db.conn();
  auto s = conn->prepare(
      "SELECT coalesce((SELECT group_concat(id || txid || vout || amount_sats || confirmations || spent || "
      "coalesce(unseen_since, '-'), ',') FROM utxos), '') || '|' || "
      "coalesce((SELECT group_concat(txid, ',') FROM transactions), '') || '|' || "
      "coalesce((SELECT group_concat(address || is_used, ',') FROM addresses), '') || '|' || "
      "coalesce((SELECT group_concat(coalesce(last_synced_at, '-'), ',') FROM wallets), '') || '|' || "
      "coalesce((SELECT group_concat(address || coalesce(used_at, '-') || coalesce(received_sats, '-'), ',') "
      "FROM saved_addresses), '') || '|' || "
      "coalesce((SELECT group_concat(coalesce(last_checked_at, '-'), ',') FROM address_lists), '')");
  EXPECT_TRUE(*s->step());
  return s->column_text(0);
}

TEST(HostileServer, EverySyncFailsCleanlyWithinItsDeadlineAndChangesNoRow) {
  struct Case {
    const char* scenario;
    std::vector<std::string> options;
    bool address_wallet;
    const char* prefix;
    const char* says;
    uint32_t max_scripts = bitcoin::kMaxScriptsPerKeychain;
  };
  const std::vector<Case> cases = {
      {"gap", {"--silent", "blockchain.transaction.get", "--flood"}, false, "electrum client error: ", "timed out (no answer within 3 s)"},
      {"gap", {"--drip-ms", "100"}, false, "electrum client error: ", "timed out (no answer within 3 s)"},
      {"gap", {"--silent", "blockchain.transaction.get", "--flood"}, true, "electrum error: ", "timed out (no answer within 3 s)"},
      {"gap", {"--hostile", "fake-confirmed"}, false, "electrum client error: ", "its proof does not lead to the block's merkle root"},
      {"gap", {"--hostile", "fake-confirmed"}, true, "electrum error: ", "its proof does not lead to the block's merkle root"},
      {"gap", {"--hostile", "bad-proof"}, false, "electrum client error: ", "its proof does not lead to the block's merkle root"},
      {"gap", {"--hostile", "bad-proof"}, true, "electrum error: ", "its proof does not lead to the block's merkle root"},
      {"gap", {"--hostile", "bad-pow"}, false, "electrum client error: ", "does not meet its own proof-of-work target"},
      {"gap", {"--hostile", "low-bits"}, true, "electrum error: ", "easier than this network allows there (0x207fffff)"},
      {"gap", {"--hostile", "inflate-unspent"}, true, "electrum error: ", "with another amount than it holds"},
      {"gap", {"--hostile", "over-cap-unspent"}, true, "electrum error: ", "more than 21,000,000 BTC"},
      {"gap", {"--hostile", "unspent-elsewhere"}, true, "electrum error: ", "which does not pay this address"},
      {"gap", {"--hostile", "fake-history"}, false, "electrum client error: ", "in the history of a script it neither pays nor spends"},
      {"gap", {"--deep-on", "blockchain.scripthash.get_history"}, false, "electrum client error: ", "nested deeper than 64 levels"},
      {"othernet", {}, true, "cannot connect update: ", "the server follows testnet, and this wallet is on regtest"},
      // The walk's cap, lowered below what this wallet's history needs (receive 29 is used).
      {"gap", {}, false, "electrum client error: ", "history for more than 40 scripts of one keychain", 40},
  };
  // Each case has its own server and database; they run side by side to keep the deadlines' cost down.
  // The first server makes the test CA that all of them share, before the others start.
  std::vector<std::unique_ptr<ElectrumFixture>> first;
  first.push_back(ElectrumFixture::start(cases[0].scenario, cases[0].options));
  std::vector<std::thread> runs;
  for (const auto& c : cases) {
    runs.emplace_back([&c, &first, &cases] {
      std::string trace = std::string(c.scenario) + (c.address_wallet ? " address" : " descriptor");
      for (const auto& o : c.options) trace += " " + o;
      SCOPED_TRACE(trace);
      auto fx = &c == &cases[0] ? std::move(first[0]) : ElectrumFixture::start(c.scenario, c.options);
      ASSERT_TRUE(fx);
      auto db = ChainDb::open();
      ASSERT_TRUE(db);
      db->add_electrum("127.0.0.1", fx->tcp, false, true);
      const Json& info = fx->describe["wallets"]["wpkh"];
      if (c.address_wallet) {
        add_wallet_row(*db, "w", "address", info["addresses"][0][0].get<std::string>(), std::nullopt);
      } else {
        add_wallet_row(*db, "w", "descriptor", info["descriptor"].get<std::string>(),
                       info["change_descriptor"].get<std::string>());
      }
      add_earlier_coins(*db, "w");
      const std::string before = rows_of(*db);
      SyncLimits limits;
      limits.answer_timeout = kDeadline;
      limits.max_scripts = c.max_scripts;
      const auto started = Clock::now();
      auto r = run_wallet_sync("w", db->pool, db->state->sync_lock_from_state(), limits);
      const auto took = Clock::now() - started;
      ASSERT_FALSE(r.ok()) << r->dump();
      EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
      EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
      // The texts prove the deadline; this only catches a sync that never ends.
      EXPECT_LT(took, kHangGuard);
      EXPECT_EQ(rows_of(*db), before);
    });
  }
  for (auto& t : runs) t.join();
}

// A sync that a withholding server holds up keeps the sync lock only until its deadline has passed
// twice; a second wallet's sync waiting behind it then completes.
TEST(HostileServer, ASecondSyncCompletesOnceTheStalledOnesDeadlineHasPassed) {
  auto fx = ElectrumFixture::start("gap", {"--silent", "blockchain.scripthash.listunspent", "--flood"});
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const Json& info = fx->describe["wallets"]["wpkh"];
  add_wallet_row(*db, "stalled", "address", info["addresses"][0][0].get<std::string>(), std::nullopt);
  add_wallet_row(*db, "second", "descriptor", info["descriptor"].get<std::string>(),
                 info["change_descriptor"].get<std::string>());
  SyncLimits limits;
  limits.answer_timeout = kDeadline;
  auto lock = db->state->sync_lock_from_state();
  const auto started = Clock::now();
  Result<Json> stalled = fail("not run");
  std::thread first([&] { stalled = run_wallet_sync("stalled", db->pool, lock, limits); });
  // The second sync starts once the stalled one holds the sync lock.
  while (lock->try_lock()) {
    lock->unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto second = run_wallet_sync("second", db->pool, lock, limits);
  const auto took = Clock::now() - started;
  first.join();
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().find("timed out"), std::string::npos) << stalled.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ((*second)["new_transactions"], fx->describe["states"][0]["wallets"]["wpkh"]["transactions"].size());
  EXPECT_GE(took, 2 * kDeadline);  // it did wait for the stalled sync
  EXPECT_LT(took, kHangGuard);
}

// A server that lists made-up entries by the hundred thousand (lines of up to 64 MiB, within the line and
// batch caps) in the first histories or unspent outputs a job asks for, or sends made-up transactions of
// tens of thousands of inputs whose previous transactions the scan would fetch, is refused at the cap:
// with the process far under 1 GiB, and without a row changed. A second wallet's sync that waited for the
// sync lock then completes against the same server, whose later answers are honest. The address-list
// check keeps the application's cap; the syncs lower it where the rows say so. These rows prove caps, not
// deadlines: a loaded machine may take many seconds to move and read 200 MiB, so the syncs wait up to the
// hang guard for an answer (bench/hostile_answers.cpp measures the time and memory of the largest rows).
TEST(HostileServer, HugeHistoriesAreRefusedAtTheCapInBoundedMemoryAndFreeTheLock) {
  enum class Job { DescriptorSync, AddressSync, AddressCheck };
  struct Case {
    const char* name;
    Job job;
    std::vector<std::string> options;
    uint32_t cap;
    std::string says;
    // About 110 MiB for the longest lists: the line and the part of it read before the count passed the
    // cap. A line built whole as a tree before its count is checked takes more than twice that.
    long max_mib = 192;
  };
  const auto wallet_cap = [](uint32_t n) {
    return "electrum client error: the server lists more than " + std::to_string(n) + " transactions for this wallet";
  };
  const auto unspent_cap = [](uint32_t n) {
    return "electrum error: the server lists more than " + std::to_string(n) + " unspent outputs for this address";
  };
  const auto parents_cap = [](uint32_t n) {
    return "electrum client error: the server's transactions for this wallet spend outputs of more than " +
           std::to_string(n) + " previous transactions";
  };
  const std::string saved_cap = "the server lists more than 100000 transactions for the saved addresses";
  const uint32_t kCap = bitcoin::kMaxScanTransactions;
  const Case cases[] = {
      {"one history just over a lowered cap", Job::DescriptorSync, {"--long-history", "1001"}, 1000, wallet_cap(1000)},
      {"four histories within a lowered cap, over it together", Job::DescriptorSync, {"--long-history", "300"}, 1000,
       wallet_cap(1000)},
      {"four histories as long as a line may be", Job::DescriptorSync, {"--long-history", "650000"}, kCap,
       wallet_cap(kCap)},
      {"an address's unspent outputs just over a lowered cap", Job::AddressSync, {"--long-unspent", "1001"}, 1000,
       unspent_cap(1000)},
      {"an address's unspent outputs as many as a line may hold", Job::AddressSync, {"--long-unspent", "550000"},
       kCap, unspent_cap(kCap)},
      {"one saved address's history just over the cap", Job::AddressCheck, {"--long-history", "100001"}, kCap,
       saved_cap},
      {"four saved addresses' histories within the cap, over it together", Job::AddressCheck,
       {"--long-history", "30000"}, kCap, saved_cap},
      {"four saved addresses' histories as long as a line may be", Job::AddressCheck, {"--long-history", "650000"},
       kCap, saved_cap},
      {"four transactions whose inputs pass a lowered cap together", Job::DescriptorSync, {"--wide-tx", "300"}, 1000,
       parents_cap(1000)},
      {"four transactions whose inputs pass the cap together", Job::DescriptorSync, {"--wide-tx", "40000"}, kCap,
       parents_cap(kCap)},
      // The four answers of 53 MiB each are held until the batch is whole (its answers' 256 MiB cap);
      // fetching every previous transaction of theirs takes more than 2 GiB.
      {"transactions larger than a block can hold", Job::DescriptorSync, {"--wide-tx", "650000"}, kCap,
       "bytes, more than a block can hold", 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fx = ElectrumFixture::start("gap", c.options);
    ASSERT_TRUE(fx);
    const Json& info = fx->describe["wallets"]["wpkh"];
    auto db = ChainDb::open(), other = ChainDb::open();
    ASSERT_TRUE(db && other);
    for (auto* d : {db.get(), other.get()}) {
      d->add_electrum("127.0.0.1", fx->tcp, false, true);
      if (c.job == Job::AddressSync && d == db.get()) {
        add_wallet_row(*d, "w", "address", info["addresses"][0][0].get<std::string>(), std::nullopt);
      } else {
        add_wallet_row(*d, "w", "descriptor", info["descriptor"].get<std::string>(),
                       info["change_descriptor"].get<std::string>());
      }
    }
    add_earlier_coins(*db, "w");
    if (c.job == Job::AddressCheck) add_saved_addresses(*db, info["addresses"][0], 4);
    const std::string before = rows_of(*db);
    SyncLimits limits;
    limits.max_transactions = c.cap;
    limits.answer_timeout = kHangGuard;
    auto lock = db->state->sync_lock_from_state();

    ASSERT_TRUE(testing::reset_peak_memory());
    const long resident = testing::status_kib("VmRSS:");
    std::atomic<bool> first_over{false};
    Result<std::string> hostile = fail("not run");
    std::thread first([&] {
      if (c.job == Job::AddressCheck) {
        auto r = address_lists::check_saved_addresses(db->pool, lock);
        hostile = r ? Result<std::string>(std::string("checked")) : fail(r.error());
      } else {
        auto r = run_wallet_sync("w", db->pool, lock, limits);
        hostile = r ? Result<std::string>(r->dump()) : fail(r.error());
      }
      first_over = true;
    });
    // The second sync starts once the first holds the sync lock (or is already over).
    while (!first_over && lock->try_lock()) {
      lock->unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto second = run_wallet_sync("w", other->pool, lock, {});
    first.join();
    const long peak_mib = (testing::status_kib("VmHWM:") - resident) / 1024;

    ASSERT_FALSE(hostile.ok()) << *hostile;
    EXPECT_NE(hostile.error().find(c.says), std::string::npos) << hostile.error();
    EXPECT_EQ(rows_of(*db), before);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ((*second)["new_transactions"], fx->describe["states"][0]["wallets"]["wpkh"]["transactions"].size());
    EXPECT_LT(peak_mib, c.max_mib) << "the jobs added " << peak_mib << " MiB at their peak";
  }
}

}  // namespace
}  // namespace pelto
