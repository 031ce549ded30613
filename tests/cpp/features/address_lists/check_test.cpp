// The saved-address check on the fixture chain: a real sync and check end to end with their alerts, the
// check's protections against a server that lies, withholds, drops or stalls, and the cases without a
// server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dispatch/dispatcher.h"
#include "features/address_lists/check.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"

namespace pelto {
namespace {

using test::ChainDb;
using test::ElectrumFixture;

Json must(AppState& state, const char* name, Json args = Json::object()) {
  auto r = call_command(state, name, std::move(args));
  EXPECT_TRUE(r.ok()) << name << ": " << r.error();
  return r.ok() ? *r : Json();
}

int64_t scalar(ChainDb& db, const std::string& sql) {
  auto conn = db.conn();
  auto stmt = conn->prepare(sql);
  EXPECT_TRUE(stmt.ok());
  auto row = stmt->step();
  EXPECT_TRUE(row.ok() && *row);
  return stmt->column_int(0);
}

std::vector<std::string> unread_messages(AppState& state) {
  std::vector<std::string> out;
  for (const Json& e : must(state, "list_alerts")) out.push_back(e["message"]);
  std::sort(out.begin(), out.end());
  return out;
}

// A receive address paid and synced gives "Received"; saved addresses of another fixture wallet, checked
// before and after the payment, give their received sum and "Address used".
TEST(AddressCheckOnFixtureChain, PaymentsBecomeAlerts) {
  auto fx = ElectrumFixture::start("handout");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  AppState& state = *db->state;
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  const Json& hot = fx->describe["wallets"]["wpkh"];
  {
    auto conn = db->conn();
    auto stmt = conn->prepare(
        "INSERT INTO wallets (id, name, custody_type, source_type, descriptor, change_descriptor, network) "
        "VALUES ('hot', 'Hot', 'hot_wallet', 'descriptor', ?1, ?2, 'regtest')");
    stmt->bind_all(hot["descriptor"].get<std::string>(), hot["change_descriptor"].get<std::string>());
    ASSERT_TRUE(stmt->run().ok());
  }
  must(state, "sync_wallet", {{"id", "hot"}});
  for (int i = 0; i < 3; ++i) must(state, "new_receive_address", {{"walletId", "hot"}});

  const Json& phone = fx->describe["wallets"]["tr"]["addresses"][0];
  const std::string list = must(state, "create_address_list", {{"name", "Phone"}, {"network", "regtest"}});
  const std::string pasted = phone[1].get<std::string>() + "\n" + phone[2].get<std::string>() + "\n" +
                             phone[3].get<std::string>();
  EXPECT_EQ(must(state, "add_saved_addresses", {{"listId", list}, {"text", pasted}})["added"], 3);

  // Before the payment: nothing used; three fresh at "running low" 3 is low.
  EXPECT_EQ(must(state, "check_address_lists"), (Json{{"checked", 3}, {"newly_used", 0}, {"new_alerts", 1}, {"server_network", "regtest"}}));
  EXPECT_EQ(unread_messages(state),
            (std::vector<std::string>{
                "Phone: only 3 fresh addresses left. Add more from that wallet the next time you open it."}));
  must(state, "mark_alerts_read");

  fx->control("fixture.advance");
  must(state, "sync_wallet", {{"id", "hot"}});
  EXPECT_EQ(unread_messages(state), (std::vector<std::string>{"Hot: address #2 received 64,000 sats."}));
  must(state, "mark_alerts_read");

  EXPECT_EQ(must(state, "check_address_lists"), (Json{{"checked", 3}, {"newly_used", 1}, {"new_alerts", 1}, {"server_network", "regtest"}}));
  const std::string used = phone[2];
  EXPECT_EQ(unread_messages(state), (std::vector<std::string>{"Phone: " + used.substr(0, 8) + "\u2026" +
                                                              used.substr(used.size() - 6) +
                                                              " was used, 64,000 sats received."}));
  Json l = must(state, "list_address_lists")[0];
  EXPECT_EQ(l["used"], 1);
  EXPECT_FALSE(l["last_checked_at"].is_null());
  EXPECT_EQ(l["addresses"][2]["address"], used);
  EXPECT_EQ(l["addresses"][2]["received_sats"], 64'000);
  const std::string first_used_at = l["addresses"][2]["used_at"];
  // Checked again: not newly used, first time kept, no second alert.
  EXPECT_EQ(must(state, "check_address_lists"), (Json{{"checked", 3}, {"newly_used", 0}, {"new_alerts", 0}, {"server_network", "regtest"}}));
  EXPECT_EQ(must(state, "list_address_lists")[0]["addresses"][2]["used_at"], first_used_at);
}

// An unconfirmed payment counts; a history entry that does not pay the address does not make it used.
TEST(AddressCheckOnFixtureChain, MempoolPaymentsCountAndStrangersDoNot) {
  for (const char* hostile : {"", "fake-history"}) {
    SCOPED_TRACE(hostile);
    auto fx = *hostile ? ElectrumFixture::start("mempool", {"--hostile", hostile}) : ElectrumFixture::start("mempool");
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    db->add_electrum("127.0.0.1", fx->tcp, false, true);
    const Json& w = fx->describe["wallets"]["wpkh"]["addresses"];
    const std::string list = must(*db->state, "create_address_list", {{"name", "Phone"}, {"network", "regtest"}});
    must(*db->state, "add_saved_addresses",
         {{"listId", list}, {"text", w[0][0].get<std::string>() + " " + w[0][5].get<std::string>()}});
    EXPECT_EQ(must(*db->state, "check_address_lists")["newly_used"], 1);
    Json addresses = must(*db->state, "list_address_lists")[0]["addresses"];
    EXPECT_EQ(addresses[0]["state"], "fresh");  // index 5 was never paid
    EXPECT_EQ(addresses[1]["received_sats"], 300'000);
  }
}

// Only the lists on the server's chain are looked up: the server never learns an address of another
// chain's list, and the answer names its chain, so that the page can say why nothing was found. Only those
// lists, an empty one too, are stamped as checked. "othernet" serves a chain of test-network genesis, "gap"
// regtest.
TEST(AddressCheckOnFixtureChain, AsksOnlyAboutTheListsOnTheServersChain) {
  struct Case {
    const char* scenario;
    int64_t checked;  // the regtest list's two addresses, when the server follows regtest
    const char* server_network;
    const char* stamped;  // the lists with a time of their last check
  };
  const Case cases[] = {{"othernet", 0, "testnet", "Spare"}, {"gap", 2, "regtest", "Phone"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto fx = ElectrumFixture::start(c.scenario);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    db->add_electrum("127.0.0.1", fx->tcp, false, true);
    const Json& a = fx->describe["wallets"]["wpkh"]["addresses"][0];
    const std::string main = must(*db->state, "create_address_list", {{"name", "Main"}, {"network", "bitcoin"}});
    must(*db->state, "add_saved_addresses", {{"listId", main}, {"text", "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"}});
    const std::string phone = must(*db->state, "create_address_list", {{"name", "Phone"}, {"network", "regtest"}});
    must(*db->state, "add_saved_addresses",
         {{"listId", phone}, {"text", a[1].get<std::string>() + " " + a[2].get<std::string>()}});
    must(*db->state, "create_address_list", {{"name", "Spare"}, {"network", "testnet"}});
    Json r = must(*db->state, "check_address_lists");
    EXPECT_EQ(r["checked"], c.checked);
    std::string stamped;
    for (const Json& l : must(*db->state, "list_address_lists"))
      if (!l["last_checked_at"].is_null()) stamped += (stamped.empty() ? "" : ", ") + l["name"].get<std::string>();
    EXPECT_EQ(stamped, c.stamped);
    EXPECT_EQ(r["newly_used"], 0);
    EXPECT_EQ(r["server_network"], c.server_network);
    const Json asked = fx->wallet_requests();
    EXPECT_EQ(asked["histories"], c.checked);
    if (c.checked == 0) {
      EXPECT_EQ(asked["methods"], Json::object());
    }
  }
}

// A server that lies, withholds or stalls fails the check and nothing is written; one dropped connection
// is mended by the retry, and slow answers within the deadline are fine.
TEST(AddressCheckOnFixtureChain, HostileServers) {
  struct Case {
    std::vector<std::string> options;
    std::string error_part;  // empty: the check succeeds
  };
  const std::vector<Case> cases = {
      {{"--hostile", "bad-proof"}, "did not prove that transaction"},
      {{"--hostile", "bad-pow"}, "invalid block header"},
      {{"--error-on", "blockchain.transaction.get"}, "blockchain.transaction.get failed"},
      {{"--forge-tx"}, "another transaction"},
      {{"--silent", "blockchain.transaction.get"}, "timed out"},
      {{"--drop-once", "blockchain.scripthash.get_history"}, ""},
      {{"--delay-ms", "150"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
    auto fx = ElectrumFixture::start("handout", c.options);
    ASSERT_TRUE(fx);
    auto db = ChainDb::open();
    ASSERT_TRUE(db);
    db->add_electrum("127.0.0.1", fx->tcp, false, true);
    const Json& a = fx->describe["wallets"]["wpkh"]["addresses"][0];
    const std::string list = must(*db->state, "create_address_list", {{"name", "Phone"}, {"network", "regtest"}});
    must(*db->state, "add_saved_addresses",
         {{"listId", list}, {"text", a[0].get<std::string>() + " " + a[1].get<std::string>()}});
    auto r = address_lists::check_saved_addresses(db->pool, db->state->sync_lock_from_state(),
                                                  std::chrono::milliseconds(1500));
    if (c.error_part.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->newly_used, 1);
      EXPECT_EQ(scalar(*db, "SELECT received_sats FROM saved_addresses WHERE used_at IS NOT NULL"), 120'000);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM saved_addresses WHERE used_at IS NOT NULL"), 0);
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM address_lists WHERE last_checked_at IS NOT NULL"), 0);
    }
  }
}

TEST(AddressCheck, WithoutAddressesOrServer) {
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  AppState& state = *db->state;
  const std::string list = must(state, "create_address_list", {{"name", "Phone"}});
  // No saved address: no server needed; every list is stamped.
  EXPECT_EQ(must(state, "check_address_lists"), (Json{{"checked", 0}, {"newly_used", 0}, {"new_alerts", 0}, {"server_network", nullptr}}));
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM address_lists WHERE last_checked_at IS NOT NULL"), 1);
  // A failing evaluation fails the check, yet what the check wrote stays.
  ASSERT_TRUE(db->conn()->exec(
      "UPDATE address_lists SET last_checked_at = NULL;"
      "INSERT INTO wallets (id, name, custody_type, source_type, network, manual_balance_sats) "
      "VALUES ('w', 'Hot', 'hot_wallet', 'manual', 'bitcoin', 5000);"
      "INSERT INTO balance_alerts (wallet_id, threshold_sats, is_above) VALUES ('w', 100, 0);"
      "CREATE TRIGGER boom BEFORE INSERT ON alert_events BEGIN SELECT RAISE(ABORT, 'boom'); END").ok());
  auto failed = call_command(state, "check_address_lists");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "boom");
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM address_lists WHERE last_checked_at IS NOT NULL"), 1);
  ASSERT_TRUE(db->conn()->exec("DROP TRIGGER boom; UPDATE address_lists SET last_checked_at = NULL").ok());
  must(state, "add_saved_addresses", {{"listId", list}, {"text", "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"}});
  auto r = call_command(state, "check_address_lists");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No Electrum server set up yet. Add your own, or a public one, on the Node page.");
  db->add_electrum("electrum.example.com", 50002, true, true);
  r = call_command(state, "check_address_lists");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "PUBLIC_SERVER_NOT_ACKNOWLEDGED|electrum.example.com|50002");
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM address_lists WHERE last_checked_at IS NOT NULL"), 0);
}

}  // namespace
}  // namespace pelto

namespace pelto {
namespace {

// The check waits while a wallet sync holds the sync lock, and runs once it is released.
TEST(AddressCheck, WaitsForARunningSync) {
  auto db = test::ChainDb::open();
  ASSERT_TRUE(db);
  auto lock = db->state->sync_lock_from_state();
  std::unique_lock<std::mutex> sync_running(*lock);
  std::atomic<bool> done{false};
  std::thread check([&] {
    auto r = address_lists::check_saved_addresses(db->pool, lock);
    EXPECT_TRUE(r.ok()) << r.error();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  sync_running.unlock();
  check.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace pelto
