// The coin list after a real sync against the fixture Electrum server, and the user's writes made while a
// slow sync runs: the sync owns the chain columns only, so it never undoes a freeze, a label or a basis.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <tuple>

#include "dispatch/dispatcher.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"

namespace pelto {
namespace {

using test::ChainDb;
using test::ElectrumFixture;
using Outpoints = std::multiset<std::tuple<std::string, int64_t, int64_t>>;

// Records a failure as a non-fatal expectation and answers an empty Json, so the test goes on and
// the later checks fail on that value.
Json must(Outcome r, const char* what) {
  EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : Json();
}

// Adds the fixture wallet through the wallet command and answers its id.
std::string add_fixture_wallet(ChainDb& db, const ElectrumFixture& fx, const std::string& name) {
  // The fixture's description gives, for each wallet name, the descriptors the server's chain was
  // built for.
  const Json& info = fx.describe["wallets"][name];
  Json input = {{"name", name},
                {"custody_type", "cold_storage"},
                {"risk_level", "low"},
                {"source_type", "descriptor"},
                {"descriptor", info["descriptor"]},
                {"change_descriptor", info["change_descriptor"]},
                {"network", "regtest"}};
  // add_wallet answers the new wallet, and only its id is kept.
  return must(call_command(*db.state, "add_wallet", {{"input", input}}), "add_wallet")["id"].get<std::string>();
}

// The filter is sent as given; a null filter lists every active wallet's coins, as the count check
// below relies on.
Json list(ChainDb& db, Json filter) { return must(call_command(*db.state, "list_utxos", {{"filter", filter}}), "list"); }

// A multiset of (txid, vout, amount) ignores order but keeps duplicates. The field names are
// parameters because the fixture calls the amount "amount" and the list calls it "amount_sats".
Outpoints outpoints(const Json& coins, const char* txid = "txid", const char* amount = "amount_sats") {
  Outpoints out;
  for (const auto& c : coins) out.emplace(c[txid].get<std::string>(), c["vout"].get<int64_t>(), c[amount].get<int64_t>());
  return out;
}

// states[0] is the fixture's first chain state, which is the one each wallet has just synced.
TEST(CoinsAfterSync, EachWalletListsTheChainsUnspentSetLargestFirst) {
  auto fx = ElectrumFixture::start("receive");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  std::map<std::string, std::string> ids;
  for (const char* name : {"wpkh", "tr"}) {
    ids[name] = add_fixture_wallet(*db, *fx, name);
    // Each wallet is synced right after it is added, before the next one is created.
    must(call_command(*db->state, "sync_wallet", {{"id", ids[name]}}), "sync");
  }
  for (const auto& [name, id] : ids) {
    SCOPED_TRACE(name);
    Json coins = list(*db, {{"wallet_id", id}});
    const Json& want = fx->describe["states"][0]["wallets"][name]["utxos"];
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(outpoints(coins), outpoints(want, "txid", "amount"));
    // A non-strict comparison, so that coins of equal amount may appear in either order.
    for (size_t i = 1; i < coins.size(); ++i) EXPECT_GE(coins[i - 1]["amount_sats"], coins[i]["amount_sats"]);
    for (const auto& c : coins) EXPECT_EQ(c["wallet_id"], id);
  }
  const size_t wpkh_count = list(*db, {{"wallet_id", ids["wpkh"]}}).size();
  const size_t tr_count = list(*db, {{"wallet_id", ids["tr"]}}).size();
  // The unfiltered list is exactly the two wallets' coins together, with no coin counted twice.
  EXPECT_EQ(list(*db, nullptr).size(), wpkh_count + tr_count);

  // Filters on the synced coins.
  Json wpkh = list(*db, {{"wallet_id", ids["wpkh"]}});
  // The list is in descending amount order, so the first coin is the largest and the last is the
  // smallest.
  const std::string largest = wpkh[0]["id"], smallest = wpkh[wpkh.size() - 1]["id"];
  must(call_command(*db->state, "freeze_utxo", {{"id", smallest}, {"frozen", true}}), "freeze");
  must(call_command(*db->state, "label_utxo", {{"id", largest}, {"label", "Savings"}}), "label");
  EXPECT_EQ(list(*db, {{"is_frozen", true}})[0]["id"], smallest);
  EXPECT_EQ(list(*db, {{"is_frozen", false}}).size(), wpkh_count + tr_count - 1);
  // Lowercase "saving" finds "Savings": matching ignores case and looks for a substring.
  EXPECT_EQ(list(*db, {{"label_contains", "saving"}})[0]["id"], largest);
  // min and max both equal to the second coin's amount; that coin itself matches, so the loop
  // below is never empty.
  const int64_t middle = wpkh[1]["amount_sats"];
  for (const auto& c : list(*db, {{"min_amount_sats", middle}, {"max_amount_sats", middle}}))
    EXPECT_EQ(c["amount_sats"], middle);

  // An archived wallet's coins leave the list until asked for.
  must(call_command(*db->state, "archive_wallet", {{"id", ids["tr"]}, {"archived", true}}), "archive");
  EXPECT_EQ(list(*db, nullptr).size(), wpkh_count);
  EXPECT_EQ(list(*db, {{"include_archived", true}}).size(), wpkh_count + tr_count);
  // Asking for the archived wallet by id still gives nothing without include_archived.
  EXPECT_TRUE(list(*db, {{"wallet_id", ids["tr"]}}).empty());
}

TEST(CoinsAfterSync, ASlowSyncNeverUndoesWritesMadeWhileItRuns) {
  // The fixture server's delay keeps the second sync running long enough for the loop below to
  // write during it.
  auto fx = ElectrumFixture::start("receive", {"--delay-ms", "15"});
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const std::string wallet = add_fixture_wallet(*db, *fx, "wpkh");
  must(call_command(*db->state, "sync_wallet", {{"id", wallet}}), "first sync");
  Json coins = list(*db, {{"wallet_id", wallet}});
  ASSERT_GE(coins.size(), 3u);
  // Three different coins, one for each user column, so that no write can hide another.
  const std::string frozen = coins[0]["id"], labelled = coins[1]["id"], priced = coins[2]["id"];

  std::atomic<bool> done{false};
  // Starts as a failure, so a thread that never assigned it would show at the check after join.
  Outcome resync = fail("not run");
  std::thread sync([&] {
    resync = call_command(*db->state, "sync_wallet", {{"id", wallet}});
    done = true;
  });
  // Keep writing until the sync has finished, so that writes land before, during and after its store.
  int round = 0;
  bool last_frozen = false;
  // Runs until the sync is done and for at least three rounds, so the writes happen even when the
  // sync ends almost at once.
  while (!done || round < 3) {
    ++round;
    // Odd rounds freeze and even rounds unfreeze; last_frozen holds the final state that was
    // written.
    last_frozen = round % 2 == 1;
    must(call_command(*db->state, "freeze_utxo", {{"id", frozen}, {"frozen", last_frozen}}), "freeze");
    must(call_command(*db->state, "label_utxo", {{"id", labelled}, {"label", "round " + std::to_string(round)}}), "label");
    // The cost equals the round number, so the stored cost shows which write was the last to land.
    must(call_command(*db->state, "set_utxo_basis",
                      {{"id", priced}, {"costFiat", round}, {"acquiredAt", "2024-01-02"}, {"note", "n"}}),
         "basis");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sync.join();
  ASSERT_TRUE(resync.ok()) << resync.error();

  Json after = list(*db, {{"wallet_id", wallet}});
  // The resync read the same chain state, so the outpoints are unchanged.
  EXPECT_EQ(outpoints(after), outpoints(coins));
  for (const auto& c : after) {
    if (c["id"] == frozen) {
      EXPECT_EQ(c["is_frozen"], last_frozen);
    }
    if (c["id"] == labelled) {
      EXPECT_EQ(c["label"], "round " + std::to_string(round));
    }
    if (c["id"] == priced) {
      // Each user column must hold the last value the loop wrote, not an earlier one and not
      // anything from the sync.
      EXPECT_EQ(c["acquisition_cost_fiat"], double(round));
      EXPECT_EQ(c["acquisition_date"], "2024-01-02");
    }
  }
  // Once more after the user stopped: the sync still leaves every user column as the user left it.
  must(call_command(*db->state, "sync_wallet", {{"id", wallet}}), "last sync");
  Json settled = list(*db, {{"wallet_id", wallet}});
  // Rows are compared whole, by position, which relies on the list coming back in the same order
  // both times.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(settled[i].dump(), after[i].dump());
}

}  // namespace
}  // namespace pelto
