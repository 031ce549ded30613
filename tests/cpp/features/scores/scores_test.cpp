/*
 * These tests check the security and privacy score reports in two ways. First they build reports
 * from plain count structs, then they run the commands on a WalletDb fixture that reads the same
 * figures from database rows. Two helpers flatten a report into per-factor points and
 * "id:priority:available" strings, so each table case compares whole vectors in order. The command
 * tests insert rows with raw SQL to set up states that the add commands do not produce. These
 * include negative amounts, archived wallets, addresses watched by two wallets and descriptors
 * typed into plain wallets.
 */
#include <gtest/gtest.h>

#include "bitcoin/descriptors.h"
#include "features/scores/privacy.h"
#include "features/scores/security.h"
#include "support/test_keys.h"
#include "support/wallet_db.h"

namespace pelto::scores {
namespace {

// Points of each factor, in the report's factor order.
std::vector<int64_t> points(const ScoreReport& r) {
  std::vector<int64_t> out;
  for (const auto& f : r.factors) out.push_back(f.points);
  return out;
}

// "id:priority:available" per action, in listed order.
std::vector<std::string> actions(const ScoreReport& r) {
  std::vector<std::string> out;
  for (const auto& a : r.recommended_actions)
    out.push_back(a.id + ":" + priority_text(a.priority) + ":" + std::to_string(a.points_available));
  return out;
}

// Factor 0 is multisig, 3 is backup locations, 5 falls to 0 for an exchange without a hardware
// key, and 6 is the recovery drill. In the half-multisig case, 1 of 2 wallets gives 10 of 20 for
// multisig. A passphrase on 1 of 2 gives 7.5, which rounds to 8, leaving 7 available. Two
// locations give 10, leaving 5, and a failed drill gives 3 of 10. The total is 71. Expected
// actions run from higher priority to lower, and within a priority from more points to fewer.
TEST(SecurityScore, FactorsActionsAndTheirOrder) {
  struct Case {
    const char* name;
    SecurityCounts counts;
    std::vector<int64_t> points;
    int64_t score;
    std::vector<std::string> actions;
  };
  // Default counts, as in a database with no rows.
  SecurityCounts fresh;
  SecurityCounts half_multisig = fresh;
  half_multisig.wallets = 2, half_multisig.multisig_wallets = 1, half_multisig.single_sig_cold_wallets = 1;
  half_multisig.passphrase_rows = 1, half_multisig.backup_locations = 2;
  half_multisig.inheritance_test_status = "tested_fail";
  SecurityCounts overfull = fresh;  // numerators from other row sets than their denominators
  overfull.wallets = 1, overfull.passphrase_rows = 3, overfull.hardware_rows = 1, overfull.firmware_rows = 2;
  overfull.tested_backup_rows = 4, overfull.backup_locations = 3, overfull.exchange_wallets = 1;
  overfull.hardware_key_exchange_wallets = 2, overfull.inheritance_test_status = "tested_pass";
  SecurityCounts negative_locations = fresh;
  // Negative locations must score like 0: the same points, score and actions as fresh.
  negative_locations.backup_locations = -4;
  SecurityCounts exchange_without_key = fresh;
  // Only the exchange factor changes: 10 points are lost, and upgrade-exchange-2fa offers 10.
  exchange_without_key.wallets = 1, exchange_without_key.exchange_wallets = 1;

  const std::vector<Case> cases = {
      {"fresh database", fresh, {0, 15, 0, 0, 15, 10, 0}, 40,
       {"add-geo-redundancy:critical:15", "move-to-multisig:high:20", "test-inheritance-plan:high:10",
        "enable-passphrase:medium:15"}},
      {"half multisig, 7.5 rounds up, two locations, failed drill", half_multisig, {10, 15, 8, 10, 15, 10, 3}, 71,
       {"test-inheritance-plan:high:7", "move-to-multisig:medium:10", "enable-passphrase:medium:7",
        "add-geo-redundancy:medium:5"}},
      {"each factor held within its maximum", overfull, {0, 15, 15, 15, 15, 10, 10}, 80,
       {"move-to-multisig:high:20"}},
      {"a negative location count counts as none", negative_locations, {0, 15, 0, 0, 15, 10, 0}, 40,
       {"add-geo-redundancy:critical:15", "move-to-multisig:high:20", "test-inheritance-plan:high:10",
        "enable-passphrase:medium:15"}},
      {"an exchange without a hardware key", exchange_without_key, {0, 15, 0, 0, 15, 0, 0}, 30,
       {"add-geo-redundancy:critical:15", "move-to-multisig:high:20", "upgrade-exchange-2fa:high:10",
        "test-inheritance-plan:high:10", "enable-passphrase:medium:15"}},
  };
  for (const auto& c : cases) {
    auto report = score_security(c.counts);
    EXPECT_EQ(points(report), c.points) << c.name;
    EXPECT_EQ(report.score, c.score) << c.name;
    EXPECT_EQ(actions(report), c.actions) << c.name;
  }
  auto fresh_report = score_security(fresh);
  EXPECT_EQ(fresh_report.factors[3].detail, "Backups reported across 0 location(s)");
  EXPECT_EQ(fresh_report.factors[6].detail, "Recovery plan status: never_tested");
  EXPECT_EQ(fresh_report.factors[0].detail, "0 of 0 signable wallets use multisig");
}

// Factors max out at 30, 25, 20, 15 and 10, for a total of 100. Reusing 2 of 10 addresses gives 30
// × 0.8 = 24 and offers 6. One change coin in 4 gives 25 × 0.75 = 18.75, which rounds to 19. One
// spend with unspent change out of 3 gives 15 × 2/3 = 10. When counts exceed their totals, for
// example 5 change spends of 1, the factor is held at 0 instead of going negative. One merge
// leaves 6 of 10, and three merges leave 2.
TEST(PrivacyScore, FactorsActionsAndClamps) {
  struct Case {
    const char* name;
    PrivacyCounts counts;
    std::vector<int64_t> points;
    int64_t score;
    std::vector<std::string> actions;
  };
  PrivacyCounts reuse{.used_addresses = 10, .reused_addresses = 2};
  PrivacyCounts change{.unspent_coins = 4, .unspent_change_coins = 1, .spends = 3, .spends_with_unspent_change = 1};
  PrivacyCounts merges{.consolidations = 3};
  PrivacyCounts negative_hygiene{.unspent_coins = 5, .unspent_change_coins = 5, .spends = 1,
                                 .spends_with_unspent_change = 5, .consolidations = 1};
  const std::vector<Case> cases = {
      {"nothing synced", {}, {30, 25, 20, 15, 10}, 100, {}},
      {"two of ten addresses reused", reuse, {24, 25, 20, 15, 10}, 94, {"stop-address-reuse:high:6"}},
      {"one change coin of four, three spends", change, {30, 19, 20, 10, 10}, 89,
       {"avoid-input-merging:medium:6", "improve-change-hygiene:low:5"}},
      {"three merges", merges, {30, 25, 20, 15, 2}, 92, {"reduce-coin-merges:low:8"}},
      {"counts above their totals hold factors at 0", negative_hygiene, {30, 0, 20, 0, 6}, 56,
       {"avoid-input-merging:medium:25", "improve-change-hygiene:low:15", "reduce-coin-merges:low:4"}},
  };
  for (const auto& c : cases) {
    auto report = score_privacy(c.counts);
    EXPECT_EQ(points(report), c.points) << c.name;
    EXPECT_EQ(report.score, c.score) << c.name;
    EXPECT_EQ(actions(report), c.actions) << c.name;
  }
}

// The answer form lists fields in record order (score first). The stored form sorts keys, so
// "factors" comes before "score" and "detail" before "key".
TEST(ScoreReport, AnswerKeepsRecordOrderAndTheStoredFormSortsKeys) {
  auto report = score_security(SecurityCounts{});
  EXPECT_EQ(score_report_json(report).dump().substr(0, 60),
            R"({"score":40,"max_score":100,"factors":[{"key":"multisig","la)");
  EXPECT_EQ(score_report_value(report).dump().substr(0, 40), R"({"factors":[{"detail":"0 of 0 signable w)");
}

class SecurityConfigCommand : public pelto::testing::WalletDb {};

// Works on the single global security_config row, which has a null wallet_id.
TEST_F(SecurityConfigCommand, PatchesOneRowInOneTransaction) {
  // An empty patch creates the one global row with its defaults; again, it changes nothing.
  Json first = ok("update_security_config", {{"patch", Json::object()}});
  EXPECT_EQ(first["wallet_id"], nullptr);
  EXPECT_EQ(first["firmware_up_to_date"], nullptr);
  EXPECT_EQ(first["geographic_redundancy_locations"], 0);
  // A second empty patch returns the identical row and adds none.
  EXPECT_EQ(ok("update_security_config", {{"patch", Json::object()}}), first);
  EXPECT_EQ(count("security_config"), 1);

  Json tested = ok("update_security_config", {{"patch", {{"backup_tested", true}, {"geographic_redundancy_locations", 3}}}});
  EXPECT_EQ(tested["backup_tested"], true);
  EXPECT_TRUE(tested["backup_tested_at"].is_string());
  Json untested = ok("update_security_config", {{"patch", {{"backup_tested", false}}}});
  // Setting backup_tested back to false keeps the earlier backup_tested_at timestamp.
  EXPECT_EQ(untested["backup_tested_at"], tested["backup_tested_at"]);

  // A refused field leaves every other field of the patch unwritten.
  std::string bad = err("update_security_config",
                        {{"patch", {{"passphrase_enabled", true}, {"exchange_2fa_type", "email"}}}});
  EXPECT_EQ(bad,
            "invalid args `patch` for command `update_security_config`: exchange 2FA must be one of none, sms, totp "
            "or hardware_key");
  EXPECT_NE(err("update_security_config", {{"patch", {{"geographic_redundancy_locations", -3}}}}).find("negative"),
            std::string::npos);
  EXPECT_EQ(err("update_security_config", {{"patch", {{"wallet_id", "no-such-wallet"}, {"passphrase_enabled", true}}}}),
            "FOREIGN KEY constraint failed");
  // passphrase_enabled from the refused patches above was never written.
  EXPECT_EQ(ok("update_security_config", {{"patch", Json::object()}})["passphrase_enabled"], false);
  EXPECT_EQ(count("security_config"), 1);
}

TEST_F(SecurityConfigCommand, ScoresReadTheDatabase) {
  // These match the fresh-database count cases: 40 for security and 100 for privacy.
  EXPECT_EQ(ok("get_security_score")["score"], 40);
  EXPECT_EQ(ok("get_privacy_score")["score"], 100);
  Json empty = ok("get_privacy_dashboard");
  EXPECT_EQ(empty["utxo_count"], 0);
  EXPECT_EQ(empty["sync_source"]["note"], "No Electrum server configured, so wallets can't sync. Add one in Node Ops.");
  // A passed drill is not hidden by untested rows made later by opening the Inheritance page.
  exec("INSERT INTO wallets (id, name, custody_type, source_type) VALUES ('w1', 'Vault', 'cold_storage', 'descriptor')");
  exec("INSERT INTO inheritance_configs (id, test_status, last_tested_at, updated_at) VALUES "
       "('a', 'tested_pass', '2026-01-02T00:00:00.000Z', '2026-01-02T00:00:00.000Z'), "
       "('b', 'never_tested', NULL, '2026-06-01T00:00:00.000Z')");
  exec("INSERT INTO addresses (id, wallet_id, address) VALUES "
       "('a1', 'w1', 'bc1qreused0000000000000000000000000000000')");
  // The amounts give 60000 + max(-5, 0) + 40000 = 100000. a1 holds u1 and u2, so it is the one
  // reused address, and u3 has no address and is not counted.
  exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats) VALUES "
       "('u1', 'w1', 'a1', 't1', 0, 60000), ('u2', 'w1', 'a1', 't2', 0, -5), ('u3', 'w1', NULL, 't3', 1, 40000)");
  Json dashboard = ok("get_privacy_dashboard");
  EXPECT_EQ(dashboard["wallet_count"], 1);
  EXPECT_EQ(dashboard["total_sats"], 100000) << "a negative stored amount counts as 0";
  EXPECT_EQ(dashboard["reuse"]["reused_addresses"], 1);
  // The bc1q address is classed p2wpkh.
  EXPECT_EQ(dashboard["script_mix"][0]["script"], "p2wpkh");
  Json report = ok("get_security_score");
  // Factor 6 keeps its full 10 from row 'a''s passed drill, despite the later never_tested row.
  EXPECT_EQ(report["factors"][6]["points"], 10);
  EXPECT_EQ(report["factors"][0]["detail"], "0 of 1 signable wallets use multisig");
}

// Seven signable wallets: four need two signatures and three do not, including the unreadable
// descriptor. The archived wallet and the address-source wallet are not counted. round(20 × 4 / 7)
// = round(11.43) = 11.
TEST_F(SecurityConfigCommand, PastedDescriptorsThatNeedTwoSignaturesCountAsMultisig) {
  using namespace pelto::testing::keys;
  // Two distinct keys with origin paths; each row below combines them into a descriptor.
  const std::string a = "[aaaaaaaa/48h/0h/0h/2h]" + kKeyA + "/0/*", b = "[bbbbbbbb/48h/0h/0h/2h]" + kKeyB + "/0/*";
  const std::string shwsh = "sh(wsh(multi(2," + a + "," + b + ")))";
  struct Row {
    const char* name;
    const char* custody;
    const char* source;
    std::string descriptor;
    int archived;
  } rows[] = {
      // Multisig: 4.
      {"vault from the multisig flow", "multisig_vault", "multisig_descriptor", "wsh(sortedmulti(2," + a + "," + b + "))", 0},
      {"pasted 2-of-2 wsh", "cold_storage", "descriptor", "wsh(sortedmulti(2," + a + "," + b + "))", 0},
      {"pasted 2-of-2 sh(wsh) with a checksum, hot", "hot_wallet", "descriptor", shwsh + "#" + *bitcoin::descriptor_checksum(shwsh), 0},
      {"pasted 2-of-2 legacy sh", "other", "descriptor", "sh(multi(2," + a + "," + b + "))", 0},
      // Single-signature cold storage: 3.
      {"pasted 1-of-2", "cold_storage", "descriptor", "wsh(sortedmulti(1," + a + "," + b + "))", 0},
      {"pasted single key", "cold_storage", "descriptor", "wpkh(" + a + ")", 0},
      {"unreadable descriptor", "cold_storage", "descriptor", "wsh(sortedmulti(2,", 0},
      // Neither.
      {"archived pasted 2-of-2", "cold_storage", "descriptor", "wsh(sortedmulti(2," + a + "," + b + "))", 1},
      {"a 2-of-2 text on an address wallet is not read", "hot_wallet", "address", "wsh(sortedmulti(2," + a + "," + b + "))", 0},
  };
  int n = 0;
  // Ids run from w0 to w8. The names and descriptors are spliced into SQL text, so none contains a
  // single quote.
  for (const Row& r : rows) {
    exec("INSERT INTO wallets (id, name, custody_type, source_type, descriptor, archived) VALUES ('w" +
         std::to_string(n++) + "', '" + r.name + "', '" + r.custody + "', '" + r.source + "', '" + r.descriptor +
         "', " + std::to_string(r.archived) + ")");
  }
  Json multisig = ok("get_security_score")["factors"][0];
  EXPECT_EQ(multisig["detail"], "4 of 7 signable wallets use multisig");
  EXPECT_EQ(multisig["points"], 11);  // round(20 * 4 / 7)
}

// Among active wallets, the used addresses are x, y, z, c1 and c2: 5 distinct addresses, with x
// and z counted once though two wallets watch them. x is not reused because u1 and u2 are the same
// outpoint (tx:0). y (2 coins), z (tz1, tz2) and c2 (3 coins) are reused, for 2 + 2 + 3 = 7 coins.
// The archived w3 counts for nothing. Spends s1 and s2 make 2, and s1 still has unspent change u7,
// so 1 of 2 gives 15 × 0.5 = 7.5, which rounds to 8.
TEST_F(SecurityConfigCommand, PrivacyCountsNeverExceedWhatTheyAreCountedAmong) {
  // Two active wallets and an archived one. Address x is watched by both active wallets and holds one coin
  // (seen from each); y holds two coins in one wallet; z one coin in each wallet; change address c2 received
  // three coins from elsewhere. Spend s1 left its change unspent and spend s2 returned nothing.
  exec("INSERT INTO wallets (id, name, custody_type, source_type, archived) VALUES "
       "('w1', 'One', 'cold_storage', 'descriptor', 0), ('w2', 'Two', 'cold_storage', 'descriptor', 0), "
       "('w3', 'Old', 'cold_storage', 'descriptor', 1)");
  exec("INSERT INTO addresses (id, wallet_id, address, is_used) VALUES "
       "('x1', 'w1', 'bc1qx', 1), ('y1', 'w1', 'bc1qy', 1), ('z1', 'w1', 'bc1qz', 1), ('c1', 'w1', 'bc1qc1', 1), "
       "('c2', 'w1', 'bc1qc2', 1), ('x2', 'w2', 'bc1qx', 1), ('z2', 'w2', 'bc1qz', 1), ('o3', 'w3', 'bc1qo', 1)");
  exec("INSERT INTO utxos (id, wallet_id, address_id, txid, vout, amount_sats, is_change) VALUES "
       "('u1', 'w1', 'x1', 'tx', 0, 1000, 0), ('u2', 'w2', 'x2', 'tx', 0, 1000, 0), "
       "('u3', 'w1', 'y1', 'ty1', 0, 1000, 0), ('u4', 'w1', 'y1', 'ty2', 0, 1000, 0), "
       "('u5', 'w1', 'z1', 'tz1', 0, 1000, 0), ('u6', 'w2', 'z2', 'tz2', 0, 1000, 0), "
       "('u7', 'w1', 'c1', 's1', 1, 1000, 1), ('u8', 'w1', 'c2', 'in1', 0, 1000, 1), "
       "('u9', 'w1', 'c2', 'in2', 0, 1000, 1), ('u10', 'w1', 'c2', 'in3', 0, 1000, 1), "
       "('u11', 'w3', 'o3', 'old1', 0, 1000, 0), ('u12', 'w3', 'o3', 'old2', 0, 1000, 0)");
  exec("INSERT INTO transactions (id, wallet_id, txid, direction, amount_sats) VALUES "
       "('t1', 'w1', 's1', 'self', -2000), ('t2', 'w1', 's2', 'outgoing', -5000), ('t3', 'w1', 'in1', 'incoming', 1000), "
       "('t4', 'w3', 'old3', 'self', -100)");

  Json score = ok("get_privacy_score");
  Json dashboard = ok("get_privacy_dashboard");
  EXPECT_EQ(score["factors"][0]["detail"], "3 of 5 used addresses have been reused");
  EXPECT_EQ(dashboard["reuse"]["reused_addresses"], 3);
  EXPECT_EQ(dashboard["reuse"]["coins_on_reused_addresses"], 7);
  EXPECT_EQ(score["factors"][3]["detail"], "1 of 2 spends had a heuristically-detectable change output");
  EXPECT_EQ(score["factors"][3]["points"], 8);
}

}  // namespace
}  // namespace pelto::scores
