/*
 * These tests cover the health score and the privacy dashboard at two levels. The pure functions
 * (dimension weighting, liquidity scoring and the dashboard's coin sections) are checked against
 * table cases with worked numbers. Commands are checked through a ChainState fixture that shares
 * one Core RPC fixture process across the suite and selects its behaviour by scenario name. Node
 * configs are added by command, and the RPC password is sealed with the vault and written straight
 * into the row. Because the daily snapshot runs in the background, tests wait for it before they
 * finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "features/nodes/chain_state.h"
#include "crypto/sealing.h"
#include "features/scores/dashboard.h"
#include "features/scores/health.h"
#include "features/scores/snapshots.h"
#include "support/fixture_process.h"
#include "support/test_keys.h"

namespace pelto::scores {
namespace {

using pelto::testing::FixtureProcess;

// Dimensions passed as nullopt drop out, and their weight is shared among the rest. The
// five-dimension weights 26.667/20/20/20/13.333 keep a 4:3:3:3:2 ratio scaled to 100. The
// seven-dimension case adds two weights of 2 parts each over 19 parts, for example 4/19 = 21.053.
// In the worked example, 50×0.26667 + 80×0.2 + 100×0.2 + 0×0.2 + 33×0.13333 ≈ 53.7, which rounds
// to 54.
TEST(HealthScore, DimensionsShareTheWeightOfThoseLeftOut) {
  struct Case {
    const char* name;
    DimensionInputs inputs;
    std::vector<double> weights;
    int64_t composite;
  };
  const std::vector<Case> cases = {
      {"no node, no tax: the worked example", {50, 80, 100, 0, 33, std::nullopt, std::nullopt, std::nullopt},
       {26.667, 20, 20, 20, 13.333}, 54},
      {"fresh database", {40, 100, 100, 0, 0, std::nullopt, std::nullopt, std::nullopt}, {26.667, 20, 20, 20, 13.333}, 51},
      {"everything present but Lightning scores 100", {100, 100, 100, 100, 100, 100, std::nullopt, 100},
       {21.053, 15.789, 15.789, 15.789, 10.526, 10.526, 10.526}, 100},
  };
  for (const auto& c : cases) {
    // -1 makes the check fail if combine_dimensions does not write the composite.
    int64_t composite = -1;
    auto dims = combine_dimensions(c.inputs, &composite);
    ASSERT_EQ(dims.size(), c.weights.size()) << c.name;
    for (size_t i = 0; i < dims.size(); ++i) EXPECT_NEAR(dims[i].weight, c.weights[i], 1e-3) << c.name << " " << i;
    EXPECT_EQ(composite, c.composite) << c.name;
  }
  // Fixed points of score_liquidity; all-zero inputs give the full 100.
  EXPECT_EQ(score_liquidity(10, 4, 1), 84);
  EXPECT_EQ(score_liquidity(0, 0, 0), 100);
  EXPECT_EQ(score_liquidity(2, 2, 2), 40);
}

TEST(PrivacyDashboard, CoinSections) {
  // A null address becomes nullopt, and each coin's id is its index as text, so ids are unique
  // within a call.
  auto coins = [](std::vector<std::pair<const char*, uint64_t>> list) {
    std::vector<DashboardCoin> out;
    for (auto [address, sats] : list)
      out.push_back({address ? std::optional<std::string>(address) : std::nullopt, sats, std::to_string(out.size())});
    return out;
  };
  // With no coins, the total is 0, so consolidation reports "n/a" with a 0 share.
  Json none = dashboard_coin_sections({});
  EXPECT_EQ(none["consolidation"]["level"], "n/a");
  EXPECT_EQ(none["consolidation"]["largest_share_pct"], 0.0);

  // 90000 of 100000 sats is 90% in one coin, which gives "concentrated". The bc1q address is
  // classed p2wpkh, and the coin without an address is "unknown".
  Json two = dashboard_coin_sections(coins({{"bc1qaaaa", 90000}, {nullptr, 10000}}));
  EXPECT_EQ(two["consolidation"]["level"], "concentrated");
  EXPECT_EQ(two["consolidation"]["detail"],
            "One coin holds 90% of the total. Most spends will move most of your balance in one transaction.");
  EXPECT_EQ(two["script_mix"].dump(), R"([{"script":"p2wpkh","count":1,"sats":90000},{"script":"unknown","count":1,"sats":10000}])");

  // 7 coins of 500 sats are under the 10000-sat threshold out of 12 coins, which gives
  // "fragmented". For reuse, 1Dust holds 7 coins and 3500 sats, and bc1pbig holds 5 coins and
  // 5,000,000 sats, so 2 addresses hold 12 coins and 5,003,500 sats.
  std::vector<std::pair<const char*, uint64_t>> twelve(7, {"1Dust", 500});
  for (int i = 0; i < 5; ++i) twelve.push_back({"bc1pbig", 1'000'000});
  Json fragmented = dashboard_coin_sections(coins(twelve));
  EXPECT_EQ(fragmented["consolidation"]["level"], "fragmented");
  EXPECT_EQ(fragmented["consolidation"]["detail"],
            "7 of 12 coins are under 10000 sats. Spending them takes many inputs, which links them together and "
            "costs more in fees.");
  // Reused addresses: most coins first, then address order; coins without an address never count.
  EXPECT_EQ(fragmented["reuse"].dump(),
            R"({"reused_addresses":2,"coins_on_reused_addresses":12,"sats_on_reused_addresses":5003500,)"
            R"("worst":[{"address":"1Dust","coins":7,"sats":3500},{"address":"bc1pbig","coins":5,"sats":5000000}]})");
}

class HealthCommands : public pelto::testing::ChainState {
 protected:
  // One fixture process serves every test in the suite; port(scenario) picks how it answers.
  static void SetUpTestSuite() { core_ = new FixtureProcess("http/core_rpc_server.js", {}); }
  static void TearDownTestSuite() { delete core_; }
  // Waits up to 4800 × 25 ms = 120 s for a daily snapshot still running in the background, so it
  // does not run past the test.
  void TearDown() override {
    for (int i = 0; i < 4800 && daily_snapshot_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Adds a node config by command. When sealed_password is set, it seals a password with the vault
  // and writes the ciphertext and nonce into that row by id. Callers unlock the vault first.
  void add_core(const std::string& scenario, bool sealed_password) {
    Json in = {{"kind", "bitcoin_core_rpc"}, {"label", "Home node"}, {"host", "127.0.0.1"},
               {"port", core_->port(scenario)}, {"use_tls", false}, {"use_tor", false}, {"rpc_user", "alice"}};
    std::string id = value("add_node_config", {{"input", in}})["id"];
    if (!sealed_password) return;
    auto sealed = seal_with_vault(state_, "s3cret");
    ASSERT_TRUE(sealed.ok());
    auto conn = state_.connection_from_state();
    auto stmt = (*conn)->prepare("UPDATE node_configs SET rpc_password_encrypted = ?1, rpc_password_nonce = ?2 WHERE id = ?3");
    stmt->bind_blob(1, sealed->ciphertext.data(), sealed->ciphertext.size());
    stmt->bind_blob(2, sealed->nonce.data(), sealed->nonce.size());
    stmt->bind(3, id);
    ASSERT_TRUE(stmt->run().ok());
  }
  void exec(const std::string& sql) {
    auto conn = state_.connection_from_state();
    ASSERT_TRUE((*conn)->exec(sql).ok()) << sql;
  }
  static inline FixtureProcess* core_ = nullptr;
};

// 51 matches the "fresh database" weighting case, with five dimensions and no node.
TEST_F(HealthCommands, FreshDatabaseWithoutANode) {
  Json health = value("get_health_score");
  EXPECT_EQ(health["composite_score"], 51);
  EXPECT_EQ(health["dimensions"].size(), 5u);
  EXPECT_EQ(health["node"].dump(), R"({"configured":false,"node_label":null,"score":null,"reasons":[],"error":null})");
}

// Every case stores a sealed password. The locked case locks the vault only after sealing, so the
// saved credentials cannot be opened and the node reports an error with a null score. In `expect`,
// a successful case reads as "score|reason|reason…".
TEST_F(HealthCommands, NodeDimensionFromWhatTheNodeReports) {
  struct Case {
    const char* scenario;
    bool locked_with_password;
    std::string expect;  // score and reasons, or the error
  };
  const std::vector<Case> cases = {
      {"modern", false, "95|/Satoshi:27.1.0/ on bitcoin, height 870000|Fully synced|12 peers"},
      {"unsynced", false, "95|/Satoshi:27.1.0/ on bitcoin, height 869999|Initial block download (99.99% verified)|12 peers"},
      {"behind", false, "95|/Satoshi:27.1.0/ on bitcoin, height 869990|Behind headers: 869990 of 870000 blocks|12 peers"},
      {"slow2000", false, "error: node did not answer in time"},
      {"modern", true, "error: vault is locked — unlock it to use saved RPC credentials"},
  };
  for (const auto& c : cases) {
    // Clearing first leaves exactly one node config per case.
    exec("DELETE FROM node_configs");
    unlock();
    add_core(c.scenario, true);
    if (c.locked_with_password) lock();
    Json node = value("get_health_score")["node"];
    std::string got;
    if (node["error"].is_string()) {
      got = "error: " + node["error"].get<std::string>();
      EXPECT_TRUE(node["score"].is_null());
    } else {
      got = std::to_string(node["score"].get<int64_t>());
      for (const auto& r : node["reasons"]) got += "|" + r.get<std::string>();
    }
    EXPECT_EQ(got, c.expect) << c.scenario;
    EXPECT_EQ(node["configured"], true);
    EXPECT_EQ(node["node_label"], "Home node");
  }
}

TEST_F(HealthCommands, SnapshotsHistoryAndTheDailySnapshot) {
  // A limit of -1 is used to read the whole history.
  auto count = [&] { return value("get_health_history", {{"limit", -1}}).size(); };
  Json id = value("record_health_snapshot");
  ASSERT_TRUE(id.is_string());
  Json newest = value("get_health_history", {{"limit", 1}});
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0]["id"], id);
  // Matches the fresh-database composite: no node gives a null node score, and tax readiness is 0.
  EXPECT_EQ(newest[0]["composite_score"], 51);
  EXPECT_TRUE(newest[0]["node_health_score"].is_null());
  EXPECT_EQ(newest[0]["tax_readiness_score"], 0);
  EXPECT_EQ(newest[0]["details_json"].get<std::string>().substr(0, 14), R"({"liquidity":1)");
  // A limit of 0 returns no rows.
  EXPECT_EQ(value("get_health_history", {{"limit", 0}}).size(), 0u);

  // Details that would carry key material are not stored; the scores are.
  exec("INSERT INTO node_configs (id, kind, label, host, port) VALUES ('n', 'bitcoin_core_rpc', "
       "'xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi', "
       "'127.0.0.1', 1)");
  unlock();
  const std::string removed =
      R"({"removed":"details were not stored because they contained text that looks like a private key or seed phrase"})";
  // An extended private key in the node label replaces the entire details with the notice; the
  // scores are still stored.
  value("record_health_snapshot");
  EXPECT_EQ(value("get_health_history", {{"limit", 1}})[0]["details_json"], removed);
  // Nor a seed phrase kept in a label before it was screened.
  exec("UPDATE node_configs SET label = '" + pelto::testing::keys::kSeed + "'");
  value("record_health_snapshot");
  EXPECT_EQ(value("get_health_history", {{"limit", 1}})[0]["details_json"], removed);
  exec("DELETE FROM node_configs");
  // An extended public key that holds a key-like window by chance is no key material.
  exec("INSERT INTO node_configs (id, kind, label, host, port) VALUES ('n', 'bitcoin_core_rpc', '" +
       pelto::testing::keys::kChanceXpub + "', '127.0.0.1', 1)");
  value("record_health_snapshot");
  EXPECT_NE(value("get_health_history", {{"limit", 1}})[0]["details_json"].get<std::string>().find(
                pelto::testing::keys::kChanceXpub),
            std::string::npos);
  // Empties the history so the daily-snapshot counts below start from zero.
  exec("DELETE FROM node_configs; DELETE FROM health_score_snapshots");

  // The daily snapshot: only with the preference exactly "true", the vault unlocked, once per local day.
  auto daily = [&] {
    EXPECT_EQ(call("run_daily_health_snapshot"), "null");
    for (int i = 0; i < 4800 && daily_snapshot_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  };
  // Near-misses of "true" (capitalised, leading space) and "false" must all leave the history
  // empty.
  for (const char* off : {"True", " true", "false"}) {
    value("set_preference", {{"key", "health_snapshot_daily"}, {"value", off}});
    daily();
    EXPECT_EQ(count(), 0u) << off;
  }
  value("set_preference", {{"key", "health_snapshot_daily"}, {"value", "true"}});
  lock();
  daily();
  EXPECT_EQ(count(), 0u) << "locked vault";
  unlock();
  // Two runs on the same local day store one snapshot.
  daily();
  daily();
  EXPECT_EQ(count(), 1u);
}

}  // namespace
}  // namespace pelto::scores
