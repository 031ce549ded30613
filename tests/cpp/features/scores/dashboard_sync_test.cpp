// The privacy dashboard over coins a real sync stored from the fixture Electrum server.
#include <gtest/gtest.h>

#include <map>

#include "dispatch/dispatcher.h"
#include "support/chain_db.h"
#include "support/electrum_fixture.h"

namespace pelto {
namespace {

using test::ChainDb;
using test::ElectrumFixture;

// Records a non-fatal failure naming the step and its error text when the outcome is not ok. It
// then returns the payload, or an empty Json on failure, so the test carries on and fails at the
// later checks instead of stopping here.
Json must(Outcome r, const char* what) {
  EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? *r : Json();
}

// Builds add_wallet input from the fixture's description of wallet `fixture` (its receive and
// change descriptors), with fixed custody, risk and regtest settings, and returns the new wallet's
// id. `name` is only the display name, so one fixture wallet can be added more than once.
std::string add_fixture_wallet(ChainDb& db, const ElectrumFixture& fx, const std::string& fixture, const std::string& name) {
  const Json& info = fx.describe["wallets"][fixture];
  Json input = {{"name", name},
                {"custody_type", "cold_storage"},
                {"risk_level", "low"},
                {"source_type", "descriptor"},
                {"descriptor", info["descriptor"]},
                {"change_descriptor", info["change_descriptor"]},
                {"network", "regtest"}};
  return must(call_command(*db.state, "add_wallet", {{"input", input}}), "add_wallet")["id"].get<std::string>();
}

TEST(PrivacyDashboardAfterSync, ScriptMixTotalsAndReuseAcrossWallets) {
  // The server runs the "receive" scenario; ASSERT ends the test at once if it did not start,
  // since every step below needs it.
  auto fx = ElectrumFixture::start("receive");
  ASSERT_TRUE(fx);
  auto db = ChainDb::open();
  ASSERT_TRUE(db);
  // The dashboard's sync_source checked at the end reports this host.
  db->add_electrum("127.0.0.1", fx->tcp, false, true);
  // The wpkh wallet is watched twice: its coins count once per wallet in the totals, but a coin seen from two
  // wallets is still one coin on its address, so watching twice makes no address reused.
  for (auto [fixture, name] : {std::pair{"wpkh", "Spending"}, {"tr", "Taproot"}, {"wpkh", "Spending again"}})
    must(call_command(*db->state, "sync_wallet", {{"id", add_fixture_wallet(*db, *fx, fixture, name)}}), "sync");

  // Expected figures come from the fixture's own description of its first state, not from the app.
  const Json& chain = fx->describe["states"][0]["wallets"];
  int64_t wpkh_coins = 0, tr_coins = 0, total = 0;
  std::map<std::string, int64_t> coins_per_address;
  for (const auto& u : chain["wpkh"]["utxos"]) {
    // Each wpkh amount is added twice because that wallet is synced twice; coins of 1000 and 2000
    // sats add 6000 to the total.
    ++wpkh_coins, total += 2 * u["amount"].get<int64_t>();
    // Only one copy of each wpkh coin is counted per address, and coins without an address are
    // skipped.
    if (u.contains("address")) ++coins_per_address[u["address"].get<std::string>()];
  }
  int64_t reused = 0;
  // An address counts as reused once when it holds two or more coins: {a: 3, b: 1} gives 1.
  for (const auto& [address, n] : coins_per_address) reused += n > 1;
  for (const auto& u : chain["tr"]["utxos"]) ++tr_coins, total += u["amount"].get<int64_t>();
  // Without coins in both wallets the equality checks below would pass vacuously.
  ASSERT_GT(wpkh_coins, 0);
  ASSERT_GT(tr_coins, 0);

  Json d = must(call_command(*db->state, "get_privacy_dashboard"), "dashboard");
  EXPECT_EQ(d["wallet_count"], 3);
  EXPECT_EQ(d["utxo_count"], 2 * wpkh_coins + tr_coins);
  EXPECT_EQ(d["total_sats"], total);
  std::map<std::string, int64_t> mix;
  // Read into a map so the order of script_mix entries does not matter.
  for (const auto& m : d["script_mix"]) mix[m["script"]] = m["count"];
  EXPECT_EQ(mix, (std::map<std::string, int64_t>{{"p2wpkh", 2 * wpkh_coins}, {"p2tr", tr_coins}}));
  EXPECT_EQ(d["reuse"]["reused_addresses"], reused);
  Json score = must(call_command(*db->state, "get_privacy_score"), "score");
  // rfind with position 0 checks only that the detail starts with "N of ", where N is the reuse
  // count computed above.
  EXPECT_EQ(score["factors"][0]["detail"].get<std::string>().rfind(std::to_string(reused) + " of ", 0), 0u)
      << "the score counts reused addresses as the dashboard does: " << score["factors"][0]["detail"];
  EXPECT_EQ(d["sync_source"]["configured"], true);
  EXPECT_EQ(d["sync_source"]["host"], "127.0.0.1");
}

}  // namespace
}  // namespace pelto
